// Texts of the help library and its B-tree files, in one place.
#pragma once

// B-tree files
constexpr const char* OBTREE_MSG_READ = "read failed";
constexpr const char* OBTREE_MSG_WRITE = "write failed";
constexpr const char* OBTREE_MSG_LSEEK = "lseek failed";
constexpr const char* OBTREE_MSG_MEMORY = "out of memory";
constexpr const char* OBTREE_MSG_SIZE_MISMATCH = "size mismatch in obtree_open - corrupt data file";
constexpr const char* OBTREE_MSG_NOT_FOUND = "not found";
constexpr const char* OBTREE_MSG_UPDATE_NOT_FOUND = "update not found";
constexpr const char* OBTREE_MSG_KEY_LENGTH = "key too long or empty";
// What a reader finds in a damaged file.
constexpr const char* OBTREE_MSG_BAD_HEADER = "bad header in obtree_open - corrupt data file";
constexpr const char* OBTREE_MSG_BAD_BLOCK = "bad block number - corrupt data file";
constexpr const char* OBTREE_MSG_BAD_NODE = "bad node block - corrupt data file";
constexpr const char* OBTREE_MSG_BAD_DATA = "bad data block - corrupt data file";
constexpr const char* OBTREE_MSG_BAD_RECORD = "bad record length - corrupt data file";
constexpr const char* OBTREE_MSG_TOO_DEEP = "tree too deep - corrupt data file";
constexpr const char* OBTREE_MSG_LOOP = "tree loops - corrupt data file";

// Help databases
constexpr const char* HELP_MSG_FORMAT = "during %s%.*s - %s";
constexpr const char* HELP_MSG_OPEN_DB = "could not open help database";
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

// Properties of tree 0
constexpr const char* HELP_PROP_VERSION = "version";
constexpr const char* HELP_PROP_NOREPLACE = "noreplace";
constexpr const char* HELP_PROP_COPYRIGHT = "copyright";
constexpr const char* HELP_ATTR_READONLY = "readonly";
constexpr const char* HELP_VERSION_TEXT = "2";
constexpr const char* HELP_ENV_NO_LOCKING = "DISABLELOCKING";
