// The limits of the worksheet's file formats, named once.
#pragma once

// Record streams: the longest line written, the longest number field read.
constexpr int RECORD_LINE_LIMIT = 70;
constexpr int RECORD_NUMBER_FIELD_LIMIT = 127;
// The worksheet reader: records nested deeper than this are a damaged file, not a worksheet.
constexpr int RECORD_NESTING_LIMIT = 256;
// Lines of a text file taken in as a worksheet.
constexpr int IMPORT_LINE_LIMIT = 255;
