// Paths of link targets: the DOS, Macintosh and Unix syntaxes a worksheet file may carry,
// rewritten in the local (Unix) syntax, and the local paths a link opens or exports.
#pragma once

#include <string>

enum class ZPathSyntax { Unix, Dos, Macintosh };

// The syntax of paths in a file written on the platform of its VERSION record.
ZPathSyntax pathSyntaxOfPlatform(const char* platform);

// The path rewritten from its syntax into the local one. DOS: backslashes (and slashes) separate
// names and a drive letter has no local meaning, so "C:\a\b" is "/a/b"; Macintosh: colons separate,
// a leading colon marks a relative path, each further colon in a run goes up one directory and a
// path without a leading colon starts at a volume, so "HD:a:b" is "/HD/a/b" and ":a::b" is "a/../b".
std::string pathToLocal(const std::string& path, ZPathSyntax syntax);

// The target path of a link from a document: absolute targets, and any target from a document
// without a file name, stand as they are; a relative one is taken from the document's directory,
// made absolute against the current directory. Either way the path is normalised lexically.
std::string resolveLinkPath(const std::string& target, const char* documentFileName);

// The path with its extension (after the last dot of its last name) replaced, or added.
std::string replaceExtension(const std::string& path, const char* extension);
