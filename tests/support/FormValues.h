// Two form streams compared value by value, as a reader of the values sees
// them: the same components with the same headers, properties in the same
// order, and each value the same whatever kind it is stored in where the
// kinds hold the same values (an integer of any width, a string of any kind
// with the same characters, a double and an extended of the same value).
// Single, currency and date floats keep their kind; -0 is not 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>

enum class TValueReading {
    // Both streams as bpres and the class library read them.
    Own,
    // The second stream as the reference converter wrote it: it reads quoted
    // text as bytes, so its 8-bit strings hold UTF-8; and it stores every
    // float as an extended, which stands for the single, currency or date
    // of the first stream when rounded to that kind it gives the same value.
    Reference,
};

struct TValueComparison {
    // "" when the streams agree; otherwise where and how they first differ
    // ("Form1.Label1.Caption: 'a' against 'b'"), or why one cannot be read.
    std::string Difference;
    // The values compared (each element of a list one), up to the difference.
    size_t Values = 0;
};

TValueComparison CompareFormValues(std::span<const uint8_t> ours, std::span<const uint8_t> theirs,
                                   TValueReading reading = TValueReading::Own);
