// Help page sources: checked, then inserted with the help library into a new help database.
#pragma once

#include <string>
#include <vector>

// One page source: a file of worksheet records, its topic the file name without ".help", its
// browser entry the folders under the source root followed by the topic. Lines before the first
// "{" may say "aliases: name name ..." (names split at blanks).
struct HelpPage {
  std::string file;     // as given, for messages
  std::string topic;    // normalised
  std::string browser;  // folder/.../topic, "/" and "\" in the topic escaped
  std::string description;  // the text after " - " in the page's first heading, or empty
  std::vector<std::string> aliases;
  std::string text;     // the records, from the first "{"
};

// Checks the records of a page: the answer is empty, or "FILE:LINE: what is wrong".
std::string help_page_check(const std::string& file, const std::string& source);

// Reads a page source; the answer is empty, or the message of what is wrong with it.
std::string help_page_read(const std::string& root, const std::string& file, HelpPage* page);

// Builds the database file output from every "*.help" file under root (the file is made anew).
// The answer is empty, or the message of the first failure; nothing is left at output then.
std::string help_build_database(const std::string& root, const std::string& output);
