// The pieces the program's texts are stored in (core/terminal/stored_text.h),
// each a pair of two characters or earlier pieces: the pairs found most often
// over every text the DOS program shows, its help included, counted again
// after each pair was joined. A text changed later is still stored right, in
// the pieces that fit it; only the saving shrinks.
#pragma once

// clang-format off
constexpr const char *text_pieces[] = {
    "er", "ti", "en", "ar", "er ", "Par", "Parti", "Partiti", "Partitio", "Partition", ", ", "e ",
    "t ", "ei", "ch", "ZA", "ZAN", "es", "\r\n", "en ", "an", "eh", "ehl", "nd", "yp", "Partition ",
    "at", "ehler", "der ", "zu", "end", "ek", "ann", "ge", ": ", "ender", "Typ", "ae", "nb", "nbek",
    "nbekann", "nbekannt", "fehler", "ru", " zu", ".\r\n", " Partition", "te", "Unbekannt", "chr",
    "eib", "ein", "is", "ur", "und", "Nr", "Nr.", "Nr. ", " ZAN", "eu", "ZAN-", "0 ", "n ", "-Typ",
    "Ger", "Gerae", "Unbekannter ", "Fes", "Fest", "Festp", "Festpl", "Festplat", "Festplatt",
    "ent", "Schr", "Schreib", "Dat", "la", "Nr. der ", "aender", "Partition (", "RE", "RET", "RETU",
    "RETUR", "RETURN", "W/", "W/R", ", R", " R", " R/", " R/O", "neu", " 1", "0x", "0x8", "ab"
};
// clang-format on
