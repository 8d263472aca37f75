// Every text the editor shows. The screen layout counts its columns from
// these texts. Plain string literals: identical ones in several files are
// stored once.
#pragma once

#include <stdint.h>

constexpr const char *title_text = "Aendern des Partition-Typs";
constexpr const char *header_text = "Partition  Status  Typ  Geraet  kByte";

// Start-up and write-back failures of disk 0x80.
constexpr const char *unknown_disk_text = "Unbekannter Festplattentyp !";
constexpr uint16_t device_error_count = 13; // the device-driver error codes 0 to 12
constexpr uint16_t general_failure = 12;
constexpr const char *device_error_texts[device_error_count] = {
    "Schreibgeschuetzter Datentraeger",
    "Unbekannte Geraetetreibereinheit",
    "Geraet ist nicht bereit",
    "Unbekannter Befehl",
    "Datenfehler",
    "Fehlerhafte Strukturlaenge",
    "Suchfehler",
    "Unbekannter Datentraegertyp",
    "Sektor nicht gefunden",
    "Papierende",
    "Schreibfehler",
    "Lesefehler",
    "Allgemeiner Fehler",
};
// The words of the extended-error line, before each of its four numbers.
constexpr const char *error_code_words = "ZAN error = ";
constexpr const char *error_class_words = ", class = ";
constexpr const char *error_action_words = ", action = ";
constexpr const char *error_locus_words = ", locus = ";

// The prompts, in the order the dialogue asks them.
constexpr const char *selection_text = "Nr. der zu aendernden Partition (";
constexpr const char *return_prompt = "RETURN --> zurueck zu ZAN): ";
constexpr const char *new_type_text = "Neuer Partition-Typ (";
constexpr const char *zan_choice_text = "D ZAN, ";
constexpr const char *unit_choices_text = "W W/R, R R/O, ";
constexpr const char *new_zan_prompt = "Nr. der neuen ZAN-Partition: ";
constexpr const char *previous_type_text = "Type fuer bisherige ZAN-Partition (";

// Messages on the message row.
constexpr const char *only_1_to_4 = "ZAN-Partition ist nur in Partition 1-4 zulaessig !";
constexpr const char *other_number = "Andere Partition-Nr. angeben !";
constexpr const char *not_changeable = "Nur Partitions fuer ZAN koennen geaendert werden !";
