// Two small containers of owned objects: an intrusive list of nodes and a growable pointer array.
#pragma once

// A node of a ZNodeList; the list deletes its nodes through the virtual destructor.
class ZListNode {
 public:
  ZListNode() = default;
  virtual ~ZListNode() = default;
  ZListNode(const ZListNode&) = delete;
  ZListNode& operator=(const ZListNode&) = delete;
  ZListNode* next = nullptr;
};

class ZNodeList {
 public:
  ZNodeList() = default;
  ~ZNodeList() { Clear(); }
  ZNodeList(const ZNodeList&) = delete;
  ZNodeList& operator=(const ZNodeList&) = delete;

  // Index -1 or the count appends; 0 puts the node first; otherwise after the node at index - 1.
  ZListNode* Insert(ZListNode* node, int index);
  // Index -1 is the last node; null beyond the end. Remembers the answer so that walking by
  // increasing index costs one step per call.
  ZListNode* At(int index);
  // Removes and returns the node at the index (-1: the last); null when there is none.
  ZListNode* Unlink(int index);
  void Clear();

  int Count() const { return count_; }
  ZListNode* Head() const { return head_; }
  ZListNode* Tail() const { return tail_; }

 private:
  void ForgetCursor() {
    cursor_ = nullptr;
    cursorIndex_ = -1;
  }
  ZListNode* head_ = nullptr;
  ZListNode* tail_ = nullptr;
  int count_ = 0;
  ZListNode* cursor_ = nullptr;
  int cursorIndex_ = -1;
};

// Owns the objects its items point to; a null item is allowed.
template <typename T>
class ZOwnedArray {
 public:
  explicit ZOwnedArray(int capacity = 0, int growthStep = 4)
      : items_(capacity > 0 ? new T*[capacity] : nullptr),
        capacity_(capacity > 0 ? capacity : 0),
        growthStep_(growthStep > 0 ? growthStep : 4) {}
  ~ZOwnedArray() {
    DeleteAll();
    delete[] items_;
  }
  ZOwnedArray(const ZOwnedArray&) = delete;
  ZOwnedArray& operator=(const ZOwnedArray&) = delete;

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  T* At(int index) const { return index >= 0 && index < count_ ? items_[index] : nullptr; }

  // Stores the object at the index (clamped to 0 .. count); answers the index used.
  int InsertAt(T* object, int index) {
    if (index < 0 || index > count_) index = count_;
    if (count_ == capacity_) {
      T** grown = new T*[capacity_ + growthStep_];
      for (int i = 0; i < count_; ++i) grown[i] = items_[i];
      delete[] items_;
      items_ = grown;
      capacity_ += growthStep_;
    }
    for (int i = count_; i > index; --i) items_[i] = items_[i - 1];
    items_[index] = object;
    ++count_;
    return index;
  }
  int Append(T* object) { return InsertAt(object, count_); }
  // Replaces the pointer; the old object stays alive and is the caller's.
  void SetAt(T* object, int index) {
    if (index >= 0 && index < count_) items_[index] = object;
  }
  // Takes the item out without deleting it; 0 when the index is not an item.
  int RemoveAt(int index) {
    if (count_ == 0 || index < 0 || index >= count_) return 0;
    for (int i = index; i + 1 < count_; ++i) items_[i] = items_[i + 1];
    --count_;
    return 1;
  }
  int Remove(T* object) { return RemoveAt(IndexOf(object)); }
  int DeleteAt(int index) {
    T* object = At(index);
    if (!RemoveAt(index)) return 0;
    delete object;
    return 1;
  }
  int Delete(T* object) { return DeleteAt(IndexOf(object)); }
  void DeleteAll() {
    for (int i = 0; i < count_; ++i) delete items_[i];
    count_ = 0;
  }
  void Forget() { count_ = 0; }
  int IndexOf(const T* object) const {
    for (int i = 0; i < count_; ++i)
      if (items_[i] == object) return i;
    return -1;
  }

 private:
  T** items_;
  int count_ = 0;
  int capacity_;
  int growthStep_;
};
