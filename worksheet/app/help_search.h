// Help searches: topic names loaded by first letter, full-text results, the writable databases
// of the path list, and saving a worksheet as a help page or removing one. The module state
// outlives the dialogs, so a reopened dialog starts where the last one stopped.
#pragma once

#include <string>
#include <vector>

#include "tty/help/helpdb.h"

class ZDocument;

struct ZHelpSearchState {
  // Topic names of one first letter, sorted; pointing into the arena "TopicHelp". Empty: none
  // loaded.
  std::vector<const char*> topicNames;
  std::string topicPattern;
  std::string fullTextQuery;
  HelpResult* fullTextResults = nullptr;  // in the arena "FullTextHelp", or null
  int autoSearch = 1;                     // preferences of [Help]
  int showGoodness = 1;
};
ZHelpSearchState& helpSearchState();

// Loads the names beginning with c in either case (c a letter), sorted case-insensitively with
// upper case first among equals.
void loadHelpTopicNames(char c);
// The loaded names that begin with the pattern, compared case-insensitively.
std::vector<std::string> helpTopicsMatching(const char* pattern);
void forgetHelpTopicNames();

// Runs the full-text search for the query's words; the results replace the last ones.
void runHelpFullTextSearch(const char* query);
void forgetHelpFullTextResults();
// The list entries of the results: topic names, with "   (%1.2f)" scores when showGoodness.
std::vector<std::string> helpFullTextEntries(int showGoodness);

// The path list's databases that exist and are writable, in order.
std::vector<std::string> helpWritableDatabases();
// The database file of a field's text: "orvex.hdb" appended unless it is the last component.
std::string helpDatabaseFileOf(const char* text);

int SaveHelpPage(ZDocument* document, const char* path, const char* topic, const char* parent,
                 const char* aliases);
void RemoveHelpPage(const char* file, const char* topic);

// Frees the module's names and results (at exit).
void releaseHelpSearches();
