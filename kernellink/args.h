// Argument lists: a front end's command line split into the kernel's options and its own.
#pragma once

// A heap copy of the text (released with delete[]), or null for null.
char* kl_string_copy(const char* text);

// A counted list of owned strings; once closed, the entry past the count is null.
class KL_ArgList {
 public:
  KL_ArgList() = default;
  KL_ArgList(int count, const char* const* strings);
  KL_ArgList(const KL_ArgList& other);
  KL_ArgList& operator=(const KL_ArgList& other);
  ~KL_ArgList();

  // Appends a copy of the text; null closes the list instead, the count unchanged.
  void Append(const char* text);
  int Count() const { return count_; }
  const char* At(int i) const { return i >= 0 && i < count_ ? vector_[i] : nullptr; }
  // The vector for an argv-style call; null for a list built from no elements.
  char** Vector() const { return vector_; }

  // The first element goes to both lists; kernel options (with their values) to kernel, every
  // other element to others; both are closed.
  static void SplitOptions(const KL_ArgList& source, KL_ArgList& others, KL_ArgList& kernel);
  static int FrontEndOptions(const KL_ArgList& source, KL_ArgList& out);
  static int KernelOptions(const KL_ArgList& source, KL_ArgList& out);

 private:
  void Release();
  void CopyFrom(int count, const char* const* strings);

  int count_ = 0;
  char** vector_ = nullptr;  // room for one entry past the count
};

// An option and its value, pointing into the list scanned.
struct KL_OptionPair {
  const char* option = nullptr;  // the text after '-'; null for an element that is no option
  const char* value = nullptr;
};

// Steps through a list element by element or option by option.
class KL_ArgIterator {
 public:
  explicit KL_ArgIterator(const KL_ArgList& list) : list_(list) {}
  virtual ~KL_ArgIterator() = default;

  virtual bool IsOption(const char* text) const { return text[0] == '-'; }
  // The next element, or null at the end.
  const char* Next();
  // 1 when an element was taken into the pair, 0 at the end.
  int NextOption(KL_OptionPair& pair);

 private:
  const KL_ArgList& list_;
  int index_ = 0;
};
