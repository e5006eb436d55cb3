// A large form resource of the kind a big application's main form makes:
// nested panels of labels, edits, buttons, memos with long lines, grids,
// list views with column collections, images with picture data, and texts
// in several scripts. The same size gives the same bytes every time. It
// keeps to the value kinds every reader of the format knows (floats only as
// extended, collection items without a stored order), so that other
// converters can be measured on it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A binary form stream ("TPF0") of at least `size` bytes (a few KiB more).
std::vector<uint8_t> MakeLargeForm(size_t size);
