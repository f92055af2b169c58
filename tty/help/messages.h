// Texts of the help library and its B-tree files, in one place.
#pragma once

// B-tree files
constexpr const char* OBTREE_MSG_READ = "read failed";
// These texts travel as plain pointers, so they are string literals, which stay valid after the
// stack of the failing call has been unwound.
constexpr const char* OBTREE_MSG_WRITE = "write failed";
constexpr const char* OBTREE_MSG_LSEEK = "lseek failed";
// new_handle passes this straight to the caller's callback, because it has no handle yet to report
// through; later allocation failures throw it with obtree_fail.
constexpr const char* OBTREE_MSG_MEMORY = "out of memory";
constexpr const char* OBTREE_MSG_SIZE_MISMATCH = "size mismatch in obtree_open - corrupt data file";
// obtree_open gives this when the caller expects a nonzero tree count that differs from the
// header's; obtree_create gives it for a negative count or one above the 126 trees that fit a
// 1024-byte header.
constexpr const char* OBTREE_MSG_NOT_FOUND = "not found";
constexpr const char* OBTREE_MSG_UPDATE_NOT_FOUND = "update not found";
// With 1024-byte blocks, obtree_store_write_record gives this for a key length of 0 or above 1012,
// since the key shares its first block with two length fields and a chain link.
constexpr const char* OBTREE_MSG_KEY_LENGTH = "key too long or empty";
// What a reader finds in a damaged file.
constexpr const char* OBTREE_MSG_BAD_HEADER = "bad header in obtree_open - corrupt data file";
// Covers block 0, numbers at or past next_unused, a free-list link that points to its own block,
// and an exhausted 32-bit block count.
constexpr const char* OBTREE_MSG_BAD_BLOCK = "bad block number - corrupt data file";
constexpr const char* OBTREE_MSG_BAD_NODE = "bad node block - corrupt data file";
constexpr const char* OBTREE_MSG_BAD_DATA = "bad data block - corrupt data file";
// obtree_big_lengths gives this before any copying, when the key cannot fit its first block or key
// and data together would exceed the whole file.
constexpr const char* OBTREE_MSG_BAD_RECORD = "bad record length - corrupt data file";
constexpr const char* OBTREE_MSG_TOO_DEEP = "tree too deep - corrupt data file";
constexpr const char* OBTREE_MSG_LOOP = "tree loops - corrupt data file";

// Help databases
constexpr const char* HELP_MSG_FORMAT = "during %s%.*s - %s";
// Reasons like this fill the last slot of HELP_MSG_FORMAT, whose arguments are the operation, an
// int precision, the subject and the reason, in that order.
constexpr const char* HELP_MSG_OPEN_DB = "could not open help database";
// Holds a %d, so it must be formatted with an int error number before it can serve as a reason.
constexpr const char* HELP_MSG_LOCK = "could not lock help file, errno = %d";
constexpr const char* HELP_MSG_CLOSE_DB = "could not close help database";
constexpr const char* HELP_MSG_OPEN_FILE = "could not open file";
constexpr const char* HELP_MSG_NO_FILES = "could not open any help files";
constexpr const char* HELP_MSG_CLOSE_FAILED = "close failed";
constexpr const char* HELP_MSG_NO_ATTRIBUTE = "deleting non-existant attribute";
constexpr const char* HELP_MSG_MEMORY = "out of memory";
constexpr const char* HELP_MSG_BAD_INDEX = "bad index record - corrupt data file";
constexpr const char* HELP_MSG_OLD_VERSION_INSERT = "incorrect .hdb file version - cannot update old versions";
constexpr const char* HELP_MSG_OLD_VERSION = "incorrect .hdb file version";
constexpr const char* HELP_MSG_READ_ONLY_INSERT = "attempt to insert into read only help file";
constexpr const char* HELP_MSG_READ_ONLY_DELETE = "cannot delete from read only help file";
constexpr const char* HELP_MSG_PRODUCTION_UPDATE = "cannot update topic in production help file";
constexpr const char* HELP_MSG_PRODUCTION_DELETE = "cannot delete from production help file";
constexpr const char* HELP_MSG_FULL = "help database full";
constexpr const char* HELP_MSG_TOPIC_NOT_FOUND = "topic not found";
constexpr const char* HELP_MSG_PREFIX_TOPIC = "browser entry prefix contains a help topic";
constexpr const char* HELP_MSG_TOO_MANY_LEVELS = "browser entry has too many levels";

// Operations: message prefixes
constexpr const char* HELP_OP_CREATE = "create ";
constexpr const char* HELP_OP_INIT = "help initialization";
constexpr const char* HELP_OP_SHUTDOWN = "help shutdown";
constexpr const char* HELP_OP_SET_ATTRIBUTES = "setting attributes of ";
constexpr const char* HELP_OP_GET_ATTRIBUTES = "getting attributes of ";
constexpr const char* HELP_OP_INSERT = "insert of ";
constexpr const char* HELP_OP_DELETE = "delete of ";
constexpr const char* HELP_OP_ADD_BROWSER = "addtobrowser of ";
constexpr const char* HELP_OP_DELETE_BROWSER = "deletefrombrowser of ";
constexpr const char* HELP_OP_BROWSER = "browser - prefix = ";
constexpr const char* HELP_OP_LOCATION = "browserlocation - topic = ";
constexpr const char* HELP_OP_SEARCH = "search for help on ";
constexpr const char* HELP_OP_LOAD = "load help on ";
constexpr const char* HELP_OP_BROWSE = "browsing on ";
constexpr const char* HELP_OP_NEXT = "locate next topic of ";
constexpr const char* HELP_OP_PREVIOUS = "locate previous topic of ";
constexpr const char* HELP_OP_PARENT = "locate parent topic of ";
constexpr const char* HELP_OP_COPYRIGHT = "get copyright for ";
constexpr const char* HELP_OP_WORD_SEARCH = "word search";

// Names of search results
constexpr const char* HELP_MULTIPLE_MATCHES = "Multiple matches";
constexpr const char* HELP_ROOT_TOPIC = "index";

// Properties of tree 0
constexpr const char* HELP_PROP_VERSION = "version";
// Property names are keys stored in the file: a changed spelling here would no longer match
// databases already written.
constexpr const char* HELP_PROP_NOREPLACE = "noreplace";
constexpr const char* HELP_PROP_COPYRIGHT = "copyright";
constexpr const char* HELP_ATTR_READONLY = "readonly";
// Text form of the integer HELP_VERSION in limits.h; the two must change together to name the same
// version.
constexpr const char* HELP_VERSION_TEXT = "2";
constexpr const char* HELP_ENV_NO_LOCKING = "DISABLELOCKING";

// The help front: displays, queries and help stream requests
constexpr const char* HELP_MSG_NO_ARENA = "could not create memory area for help";
constexpr const char* HELP_MSG_NO_SESSION = "could not create help session";
// The precision limits the quoted query to its first 50 bytes, so a long one cannot flood the
// message.
constexpr const char* HELP_MSG_NOT_FOUND = "help for `%.50s` not found";
// The newline belongs to the text, so that the names listed after it start on a fresh line.
constexpr const char* HELP_MSG_MULTIPLE = "Multiple matches found:\n";
constexpr const char* HELP_MSG_CANDIDATES = "No exact matches found, please try one of the following:\n";
constexpr const char* HELP_MSG_WORKSHEET_ONLY = "This topic can only be viewed under the worksheet interface.\n";
constexpr const char* HELP_MSG_DEFAULT_ERROR = "Error, %s\n";
constexpr const char* HELP_MSG_PATH_MEMORY = "out of memory for help path";
constexpr const char* HELP_MSG_PATH_ENTRY_MEMORY = "out of memory for help path entry";
constexpr const char* HELP_MSG_INSERT_MEMORY = "out of memory during help insert";
constexpr const char* HELP_MSG_DELETE_MEMORY = "out of memory during help delete";
constexpr const char* HELP_MSG_UNEXPECTED_OPERATION = "unexpected help stream operation";
constexpr const char* HELP_MSG_BAD_REQUEST = "wrong number or type of arguments to help stream";
constexpr const char* HELP_MSG_SETPATH_NAMES = "names expected for setpath";
constexpr const char* HELP_MSG_NOT_EQUATION = "parameter of form <lhs> = <rhs> expected";
constexpr const char* HELP_MSG_TOPIC_NAME = "name expected for topic";
constexpr const char* HELP_MSG_BROWSER_NAME = "name expected for browser";
constexpr const char* HELP_MSG_SECTION_NAME = "name expected for section";
constexpr const char* HELP_MSG_HELPFILE_NAME = "name expected for helpfile";
constexpr const char* HELP_MSG_DESCRIPTION_NAME = "name expected for description";
constexpr const char* HELP_MSG_PARENT_NAME = "parent expected for description";
constexpr const char* HELP_MSG_ACTIVE = "true or false expected for active";
constexpr const char* HELP_MSG_TEXT = "TEXT function expected for text";
constexpr const char* HELP_MSG_ALIASES = "list of strings expected for aliases";
constexpr const char* HELP_MSG_NAMED_PARAMETER = "invalid named parameter";
constexpr const char* HELP_MSG_DISPLAY_NEEDS = "topic or text required for display";
constexpr const char* HELP_MSG_NO_CONVERSION = "could not convert text to worksheet";
constexpr const char* HELP_MSG_INSERT_NEEDS = "both the helpfile and the topic must be specified";
constexpr const char* HELP_MSG_TEXT_OR_BROWSER = "specify either the browser entry or the text";
constexpr const char* HELP_MSG_DELETE_NEEDS = "specify helpfile and topic or browser entry";
constexpr const char* HELP_MSG_BROWSER_OR_TOPIC = "specify either browser entry or topic";
constexpr const char* HELP_MSG_UNKNOWN_OPERATION = "unknown help operation";
// A printf format whose %ld needs a long argument. It ends inside a quoted string with the SECT,
// PARA and TEXT groups open, so whatever follows must close the quote and then three braces.
constexpr const char* HELP_WORKSHEET_HEADER =
    "{VERSION 2 2 \"User Help Text\" \"2.2\"}\n{USTYLETAB }\n{SECT 0 {PARA 0 \"> \" 0 \"\" {TEXT -1 %ld\n\"";
constexpr const char* HELP_DB_FILE_NAME = "orvex.hdb";

// Malformed records of a help page
constexpr const char* WS_MSG_PARAGRAPH = "invalid paragraph object format";
constexpr const char* WS_MSG_TEXT = "invalid text object format";
constexpr const char* WS_MSG_INPUT = "invalid Orvex text object format";
constexpr const char* WS_MSG_MATH = "invalid math object format";
constexpr const char* WS_MSG_EDIT = "invalid edit object format";
constexpr const char* WS_MSG_LINK = "invalid link object format";
constexpr const char* WS_MSG_VERSION = "worksheet version must be R4 or newer";
