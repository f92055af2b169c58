// What the user typed, made into the topic name the help databases are searched for.
#pragma once

// query begins with "?". topic: a fixed text or a buffer valid until the next call; section:
// null, "usage" or "examples".
void help_parse_query(const char* query, const char** topic, const char** section);
// White space dropped, runs of separators ",[]/" made one comma; rewrites text in place.
char* help_normalize_topic(char* text);
