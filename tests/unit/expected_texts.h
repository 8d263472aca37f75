// The dialogue's prompt and message texts as the tests look for them.
#pragma once

#include <string>

namespace test {

const std::string selection_text = "Nr. der zu aendernden Partition (";
const std::string new_type_text = "Neuer Partition-Typ (";
const std::string previous_type_text = "Type fuer bisherige ZAN-Partition (";
const std::string new_zan_text = "Nr. der neuen ZAN-Partition: ";
const std::string only_1_to_4 = "ZAN-Partition ist nur in Partition 1-4 zulaessig !";
const std::string other_number = "Andere Partition-Nr. angeben !";
const std::string not_changeable = "Nur Partitions fuer ZAN koennen geaendert werden !";

} // namespace test
