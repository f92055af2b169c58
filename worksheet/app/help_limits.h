// The help system's names, sizes and texts: arenas, limits of topics and lists, and the messages
// the help manager, its searches and its dialogs show.
#pragma once

// Arenas.
inline constexpr char HELP_HISTORY_ARENA[] = "history";
inline constexpr char HELP_MANAGER_ARENA[] = "HelpManager";
inline constexpr char HELP_STREAM_ARENA[] = "ZHelpManager::helpStream";
inline constexpr char HELP_MAKE_PAGE_ARENA[] = "MakeHelpPage";
inline constexpr char HELP_NEXT_ARENA[] = "HelpNext";
inline constexpr char HELP_PREV_ARENA[] = "HelpPrev";
inline constexpr char HELP_PARENT_ARENA[] = "HelpParent";
inline constexpr char HELP_TOPIC_EXISTS_ARENA[] = "HelpTopicExists";
inline constexpr char HELP_TOPIC_ARENA[] = "TopicHelp";
inline constexpr char HELP_FULL_TEXT_ARENA[] = "FullTextHelp";
inline constexpr char HELP_HISTORY_DIALOG_ARENA[] = "HistoryHelp";
inline constexpr char HELP_SAVE_PAGE_ARENA[] = "SaveHelpPage";

// Sizes.
inline constexpr int HELP_TOPIC_BUFFER = 256;      // a topic: at most 255 characters
inline constexpr int HELP_CHOICE_LIMIT = 1000;     // topics offered by one prefix on a choice page
inline constexpr int HELP_TOPIC_LIST_LIMIT = 5000; // names of one first letter in the topic search
inline constexpr int HELP_PATH_GROWTH = 32;        // the path list and the topic name list grow so
inline constexpr int HELP_CHOICE_LINK_STYLE = 17;  // character style of the choice page's links
inline constexpr int HELP_BROWSE_FLAGS = 2;        // only the keys that begin with the prefix

// Names.
inline constexpr char HELP_DATABASE_NAME[] = "orvex.hdb";
inline constexpr char HELP_USER_TEXT[] = "User Text";
inline constexpr char HELP_EMPTY_TOPIC[] = "help";
inline constexpr char HELP_INTRODUCTION[] = "introduction";

namespace help_messages {
inline constexpr char no_match[] = "There are no matching topics.  Try one of the following:";
inline constexpr char several_matches[] =
    "There are several matching topics.  Try one of the following:";
inline constexpr char not_found[] = "Could not find any help on \"%.255s\"";
inline constexpr char unexpected_operation[] = "unexpected help stream operation";
inline constexpr char no_topic_name[] = "You must first supply a topic name";
inline constexpr char no_database_name[] = "You must first supply a database name";
inline constexpr char create_question[] =
    "The database %.1000s does not exist.\nDo you wish to create it?";
inline constexpr char not_in_libname[] =
    "The path \"%.1000s\"\nis not in the Orvex variable 'libname'.\n"
    "You must add it there to see the new help page.";
inline constexpr char could_not_save[] = "Could not save the worksheet";
inline constexpr char no_worksheet_to_save[] =
    "This command saves the currently active non-help worksheet.\n"
    "There is no such worksheet active.\n";
inline constexpr char goodness[] = "   (%1.2f)";
}  // namespace help_messages
