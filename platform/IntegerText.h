// Platform: the one reader of integer texts. The panel's texts (replies,
// fields, files) and the stored settings use two dialects of one syntax:
// decimal with an optional sign, or hexadecimal whose up to eight significant
// digits are the bit pattern of a signed 32-bit integer ("$FFFFFFFF" is -1).
#pragma once

#include <QString>
#include <cstdint>

enum class IntegerSyntax {
    // Leading blanks allowed; hexadecimal after "$", "x", "X", "0x" or "0X".
    Panel,
    // No blanks; hexadecimal after "$", "0x" or "0X" only.
    Stored,
};

// Value of Text; false (Value untouched) for any other text or a value
// outside 32 bits.
bool ParseIntegerText(const QString& text, int32_t& value, IntegerSyntax syntax);
