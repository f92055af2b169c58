// Argument lists, the kernel-option split and the option scanner.
#include "kernellink/args.h"

#include <cstring>

namespace {

// Letters of the kernel's options: alone, or followed by a value (in the element or the next).
constexpr char FLAG_LETTERS[] = "afqst";
constexpr char VALUE_LETTERS[] = "LTbegpw";

// The test of element[1] against the terminator is needed because strchr also finds the NUL that
// ends letters; without it a lone "-" would count as an option.
bool is_letter_option(const char* element, const char* letters) {
  return element[0] == '-' && element[1] != '\0' && std::strchr(letters, element[1]) != nullptr;
}

}  // namespace

char* kl_string_copy(const char* text) {
  if (text == nullptr) return nullptr;
  std::size_t size = std::strlen(text) + 1;
  char* copy = new char[size];
  std::memcpy(copy, text, size);
  return copy;
}

KL_ArgList::KL_ArgList(int count, const char* const* strings) { CopyFrom(count, strings); }

KL_ArgList::KL_ArgList(const KL_ArgList& other) { CopyFrom(other.count_, other.vector_); }

KL_ArgList& KL_ArgList::operator=(const KL_ArgList& other) {
  if (this != &other) {
    // The copy is made before Release, so this list stays whole if an allocation throws; emptying
    // the copy afterwards keeps its destructor from freeing the strings taken over.
    KL_ArgList copy(other);
    Release();
    count_ = copy.count_;
    vector_ = copy.vector_;
    copy.count_ = 0;
    copy.vector_ = nullptr;
  }
  return *this;
}

KL_ArgList::~KL_ArgList() { Release(); }

void KL_ArgList::Release() {
  for (int i = 0; i < count_; ++i) delete[] vector_[i];
  delete[] vector_;
  vector_ = nullptr;
  count_ = 0;
}

// Only the constructors call this, while vector_ is still null: an earlier vector would not be
// released. A zero or negative count leaves the list empty with no vector.
void KL_ArgList::CopyFrom(int count, const char* const* strings) {
  if (count <= 0 || strings == nullptr) return;
  vector_ = new char*[static_cast<std::size_t>(count) + 1]();
  for (int i = 0; i < count; ++i)
    vector_[i] = kl_string_copy(strings[i] != nullptr ? strings[i] : "");
  count_ = count;
}

void KL_ArgList::Append(const char* text) {
  if (text == nullptr) {
    // Closing: the vector always has room past the count once it exists.
    if (vector_ == nullptr) vector_ = new char*[1]();
    vector_[count_] = nullptr;
    return;
  }
  // Two entries more than the count, zeroed: one for the new text, one that stays null as the
  // terminator. The old strings are not copied, only their pointers.
  char** grown = new char*[static_cast<std::size_t>(count_) + 2]();
  for (int i = 0; i < count_; ++i) grown[i] = vector_[i];
  grown[count_] = kl_string_copy(text);
  delete[] vector_;
  vector_ = grown;
  ++count_;
}

void KL_ArgList::SplitOptions(const KL_ArgList& source, KL_ArgList& others, KL_ArgList& kernel) {
  if (source.count_ > 0) {
    others.Append(source.vector_[0]);
    kernel.Append(source.vector_[0]);
  }
  for (int i = 1; i < source.count_; ++i) {
    const char* element = source.vector_[i];
    if (is_letter_option(element, FLAG_LETTERS)) {
      kernel.Append(element);
    } else if (is_letter_option(element, VALUE_LETTERS)) {
      kernel.Append(element);
      // A value joined to its letter, as in -blib, is already complete; a bare letter takes the
      // next element even when that begins with '-', and stands alone at the end of the list.
      if (element[2] == '\0' && i + 1 < source.count_) kernel.Append(source.vector_[++i]);
    } else {
      others.Append(element);
    }
  }
  others.Append(nullptr);
  kernel.Append(nullptr);
}

int KL_ArgList::FrontEndOptions(const KL_ArgList& source, KL_ArgList& out) {
  KL_ArgList kernel;
  SplitOptions(source, out, kernel);
  return out.count_;
}

int KL_ArgList::KernelOptions(const KL_ArgList& source, KL_ArgList& out) {
  KL_ArgList others;
  SplitOptions(source, others, out);
  return out.count_;
}

const char* KL_ArgIterator::Next() {
  if (index_ >= list_.Count()) return nullptr;
  return list_.At(index_++);
}

// Unlike SplitOptions this knows no letters: "-b", "lib" gives option "b" and value "lib", while
// "-blib" gives option "blib" and takes the next element as its value unless that is an option.
int KL_ArgIterator::NextOption(KL_OptionPair& pair) {
  pair = KL_OptionPair{};
  const char* element = Next();
  if (element == nullptr) return 0;
  if (!IsOption(element)) {
    pair.value = element;
    return 1;
  }
  pair.option = element + 1;
  const char* following = list_.At(index_);
  if (following != nullptr && !IsOption(following)) pair.value = Next();
  return 1;
}
