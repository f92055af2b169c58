// The texts of the worksheet's file services, in one place.
#pragma once

namespace files_messages {

// The source-update engine.
inline constexpr char replace_mismatch[] = "text to replace does not match";
// As inline constexpr arrays, these texts can be included in many source files and still have one
// definition each.
inline constexpr char out_of_space[] = "out of space to perform replacement";
inline constexpr char unexpected_end[] = "unexpected end of input";
// Takes an int, then a string cut at 224 characters. With a 32-bit int the result has at most 8 +
// 11 + 2 + 224 = 245 characters, plus the NUL.
inline constexpr char syntax_error_on_line[] = "on line %d, %.224s";
// The newline is part of the text, so the caller adds none.
inline constexpr char warning_line[] = "### WARNING: %s\n";
// The replaced name comes first, the new one second. Neither is cut, so the buffer must allow for
// the length of both.
inline constexpr char replaced_by[] = "`%s` has been replaced by `%s`";
inline constexpr char no_longer_available[] = "`%s` is no longer available";
inline constexpr char colon_replaced[] = "`:` has been replaced by `::`";
inline constexpr char labels_non_interactive[] =
    "use of labels non-interactively can give inconsistent results";
// Only the first string is limited, to 400 characters; the fixed text adds 25, and the second
// string comes on top of that.
inline constexpr char lexically_scoped[] = "`%.400s` is a lexically scoped %s";
// At most 431 characters: 400 of the name and 31 of fixed text, plus the NUL.
inline constexpr char implicitly_local[] = "`%.400s` is implicitly declared local";


// The quoted-data codec.
inline constexpr char unexpected_eof[] = "unexpected EOF";
inline constexpr char out_of_bits[] = "ran out of bits in the middle of a byte";

// Styles.
inline constexpr char no_name[] = "No Name";
// The number is an int; with 32 bits the name needs at most 19 characters and the NUL.
inline constexpr char release3_font_name[] = "R3 Font %d";
inline constexpr char no_defined_attributes[] = "No defined attributes.";

// Worksheet files: loading, the notices after it, and saving.
inline constexpr char file_not_found[] = "The file %s could not be found.";
// Holds a line break, so it needs a display that can show more than one line.
inline constexpr char not_supported[] =
    "This worksheet contains elements that are not supported on this platform.\nYour worksheet may be "
    "incomplete.";
// Takes no arguments and asks nothing, unlike the Release 4 text, which ends in a question and
// needs an answer.
inline constexpr char release3_notice[] =
    "This worksheet was created with Orvex V Release 3.\n\nYour worksheet may contain Orvex language "
    "elements that have changed or were updated in Release 5.  \nAutomatic update of this worksheet is "
    "not available.";
inline constexpr char release4_question[] =
    "This worksheet was created with Orvex V Release 4 and should be updated. \n\nYour worksheet may "
    "contain Orvex language elements that have changed or were updated in Release 5.\nOrvex can update "
    "your worksheet to Release 5, and warn you where changes may affect your work. \n\nDo you want to "
    "update this worksheet?";
inline constexpr char load_problems[] =
    "There were problems during the loading process.\nYour worksheet may be incomplete.";
inline constexpr char unable_to_load[] = "Unable to load the worksheet";
inline constexpr char load_operation[] = "load";
inline constexpr char text_import_operation[] = "text import";
inline constexpr char unable_to_open[] = "Unable to open the file.";
inline constexpr char save_failed[] = "Failure saving worksheet.";

// Printing.
inline constexpr char fonts_missing[] = "Fonts are missing from the AFM directory";
// The line breaks here and in the print command text are fixed, so rewording means breaking the
// lines again by hand.
inline constexpr char too_many_characters[] =
    "Your document contains too many types of characters to fully\ntranslate.  Some characters will "
    "show as blanks.";
inline constexpr char printer_output_error[] = "Error opening printer output file";
inline constexpr char print_command_failed[] =
    "An error was encountered while sending\nthe output to the printer. Please check the\nprint "
    "command syntax before trying again.";
inline constexpr char filename_required[] = "You must specify a filename.";
inline constexpr char untitled_print_file[] = "untitled.ps";
// The status text while a document is laid out for the printer.
inline constexpr char print_formatting_status[] = "Formatting document for the printer";

}  // namespace files_messages
