// The limits of the worksheet's file formats, named once.
#pragma once

// Record streams: the longest line written, the longest number field read.
constexpr int RECORD_LINE_LIMIT = 70;
constexpr int RECORD_NUMBER_FIELD_LIMIT = 127;
