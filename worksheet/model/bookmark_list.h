// ZBookmarkList: a document's index of the bookmark names its paragraphs bear, collected from
// the tree on demand and collected again after a bookmark changes.
#pragma once

#include <vector>

#include "worksheet/app/zstring.h"
#include "worksheet/model/element.h"

class ZDocument;

// The most names a list collects; further bookmarks are not listed.
constexpr int BOOKMARK_LIST_LIMIT = 495;
constexpr int BOOKMARK_LIST_GROWTH = 32;

// Where paragraphs put their names while the list is collected.
class ZBookmarkNameCollector {
 public:
  explicit ZBookmarkNameCollector(std::vector<ZString>* names) : names_(names) {}
  void Add(const char* name);  // ignored once the list is full

 private:
  std::vector<ZString>* names_;
};

// What the VisitBookmarks broadcast carries: in collect mode each paragraph with a bookmark adds
// its name to the collector; in find mode each paragraph whose bookmark is the name sought
// records itself, so that the last one in document order is found.
constexpr int BOOKMARKS_COLLECT = 0;
constexpr int BOOKMARKS_FIND = 1;
struct ZVisitBookmarks : ZVisitRecord {
  int bookmarkMode = BOOKMARKS_COLLECT;
  ZBookmarkNameCollector* collector = nullptr;
  const char* name = nullptr;
  ZElement* found = nullptr;
};

class ZBookmarkList {
 public:
  explicit ZBookmarkList(ZDocument* document) : document_(document) {}
  ZBookmarkList(const ZBookmarkList&) = delete;
  ZBookmarkList& operator=(const ZBookmarkList&) = delete;

  int Count();
  const char* GetName(int i);      // null when there is no name i
  ZElement* GetParagraph(int i);   // the paragraph bearing name i, or null
  ZElement* Find(const char* name);  // exact comparison; null when no paragraph bears it
  // The names are collected again at the next query; paragraphs call it when a bookmark changes.
  void Invalidate() { built_ = 0; }
  int IsBuilt() const { return built_; }

 private:
  void EnsureBuilt();

  ZDocument* document_;
  std::vector<ZString> names_;
  int built_ = 0;
};
