#pragma once
// The lists of the map model.
//
// TMapList<T> is a list of pointers that does not own its items (views' map lists, the
// legend registry's walkers, selections). TMapOwnedList<T> holds the children of a model
// element (a map's groups, a group's layers, a layer's objects) through std::unique_ptr.
// Both grow by 32 slots while the capacity is at most 32, by 64 while it is at most 64 and
// by 128 above that, raise "IndexError in TMapList" for an index outside the list, and call
// their change hook after every add, insert, delete, move and clear.
//
// Walking a TMapOwnedList with a range-for is safe against removals: while any iterator of
// the list is alive, an extracted item leaves an empty slot behind that the walk skips, and
// the slots are closed when the last iterator goes. Items added at the end during a walk
// are visited by it.

#include "base/Errors.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace trevanix {

namespace maplist {
[[noreturn]] void IndexError();
// The capacity after growing a full list of the given capacity.
int GrownCapacity(int capacity);
// Checks a requested capacity: above 0x7FFFFFF or below the count is an index error.
void CheckCapacity(int capacity, int count);
// Shows "Error in MapList.Delete - MESSAGE .. Index=I, Count=N, Class=NAME".
void ReportDeleteError(const QString& message, int index, int count, const char* className);
}  // namespace maplist

template <class T>
class TMapList {
public:
  explicit TMapList(const char* className = "TMapList") : className_(className) {}
  TMapList(const TMapList&) = delete;
  TMapList& operator=(const TMapList&) = delete;

  int Count() const { return int(items_.size()); }
  int Capacity() const { return capacity_; }
  T* Items(int i) const {
    if (i < 0 || i >= Count()) maplist::IndexError();
    return items_[size_t(i)];
  }
  T* operator[](int i) const { return Items(i); }

  int Add(T* item) {
    Reserve();
    items_.push_back(item);
    Changed();
    return Count() - 1;
  }
  void Insert(int i, T* item) {
    if (i < 0 || i > Count()) maplist::IndexError();
    Reserve();
    items_.insert(items_.begin() + i, item);
    Changed();
  }
  // Failures are shown, not raised.
  void Delete(int i) {
    try {
      if (i < 0 || i >= Count()) maplist::IndexError();
      items_.erase(items_.begin() + i);
      Changed();
    } catch (const Exception& e) {
      maplist::ReportDeleteError(e.message(), i, Count(), className_);
    }
  }
  // Removes an item by identity; nothing happens when it is absent.
  void Remove(const T* item) {
    const int i = IndexOf(item);
    if (i >= 0) Delete(i);
  }
  void Move(int from, int to) {
    if (from < 0 || from >= Count() || to < 0 || to >= Count()) maplist::IndexError();
    if (from == to) return;
    T* item = items_[size_t(from)];
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, item);
    Changed();
  }
  void Clear() {
    items_.clear();
    items_.shrink_to_fit();
    capacity_ = 0;
    Changed();
  }
  int IndexOf(const T* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : int(it - items_.begin());
  }
  void SetCapacity(int capacity) {
    maplist::CheckCapacity(capacity, Count());
    capacity_ = capacity;
    items_.reserve(size_t(capacity));
  }
  void SetOnChange(std::function<void()> hook) { onChange_ = std::move(hook); }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

private:
  // Capacity follows the list's growth rule; the storage itself grows geometrically, so
  // adding n items moves O(n) pointers however large the list gets.
  void Reserve() {
    if (int(items_.size()) >= capacity_) capacity_ = maplist::GrownCapacity(capacity_);
  }
  void Changed() {
    if (onChange_) onChange_();
  }

  std::vector<T*> items_;
  int capacity_ = 0;
  std::function<void()> onChange_;
  const char* className_;
};

template <class T>
class TMapOwnedList {
public:
  TMapOwnedList() = default;
  TMapOwnedList(const TMapOwnedList&) = delete;
  TMapOwnedList& operator=(const TMapOwnedList&) = delete;

  // Live items (empty slots of a walk in progress are not counted).
  int Count() const { return int(slots_.size() - holes_); }
  bool Empty() const { return Count() == 0; }
  int Capacity() const { return capacity_; }

  T* Items(int i) const {
    if (i < 0 || i >= Count()) maplist::IndexError();
    if (holes_ == 0) return slots_[size_t(i)].get();
    for (const auto& s : slots_)
      if (s && i-- == 0) return s.get();
    maplist::IndexError();
  }
  T* operator[](int i) const { return Items(i); }
  T* First() const { return Count() ? Items(0) : nullptr; }
  T* Last() const { return Count() ? Items(Count() - 1) : nullptr; }

  int IndexOf(const T* item) const {
    int i = 0;
    for (const auto& s : slots_) {
      if (!s) continue;
      if (s.get() == item) return i;
      ++i;
    }
    return -1;
  }

  T* Add(std::unique_ptr<T> item) {
    Reserve();
    T* raw = item.get();
    slots_.push_back(std::move(item));
    Changed();
    return raw;
  }
  T* Insert(int i, std::unique_ptr<T> item) {
    if (i < 0 || i > Count()) maplist::IndexError();
    Reserve();
    T* raw = item.get();
    slots_.insert(slots_.begin() + SlotOf(i), std::move(item));
    Changed();
    return raw;
  }
  // Takes an item out of the list (nullptr when absent). During a walk its slot stays empty.
  std::unique_ptr<T> Extract(const T* item) {
    // From the end: owners tear down their children last to first.
    auto rit = std::find_if(slots_.rbegin(), slots_.rend(), [&](const auto& s) { return s.get() == item; });
    if (rit == slots_.rend() || !item) return nullptr;
    auto it = std::prev(rit.base());
    std::unique_ptr<T> out = std::move(*it);
    if (walkers_ > 0)
      ++holes_;
    else
      slots_.erase(it);
    Changed();
    return out;
  }
  void Move(int from, int to) {
    if (from < 0 || from >= Count() || to < 0 || to >= Count()) maplist::IndexError();
    if (from == to) return;
    Compact();
    const size_t sf = SlotOf(from);
    auto item = std::move(slots_[sf]);
    slots_.erase(slots_.begin() + ptrdiff_t(sf));
    slots_.insert(slots_.begin() + ptrdiff_t(SlotOf(to)), std::move(item));
    Changed();
  }
  // Sorts the items from position `from` on (stably) by less(const T&, const T&).
  template <class Less>
  void SortFrom(int from, Less less) {
    if (from < 0 || from > Count()) maplist::IndexError();
    Compact();
    if (walkers_ > 0 && holes_ > 0) return;  // a walk that removed items: nothing moves under it
    std::stable_sort(slots_.begin() + ptrdiff_t(SlotOf(from)), slots_.end(),
                     [&](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) { return less(*a, *b); });
    Changed();
  }
  void SetCapacity(int capacity) {
    maplist::CheckCapacity(capacity, Count());
    Compact();
    capacity_ = capacity;
    slots_.reserve(size_t(capacity));
  }
  void SetOnChange(std::function<void()> hook) { onChange_ = std::move(hook); }

  class Iterator {
  public:
    Iterator(TMapOwnedList* list, size_t at) : list_(list), at_(at) {
      ++list_->walkers_;
      Skip();
    }
    Iterator(const Iterator& o) : list_(o.list_), at_(o.at_) { ++list_->walkers_; }
    Iterator& operator=(const Iterator&) = delete;
    ~Iterator() {
      if (--list_->walkers_ == 0) list_->Compact();
    }
    T* operator*() const { return list_->slots_[at_].get(); }
    Iterator& operator++() {
      ++at_;
      Skip();
      return *this;
    }
    bool operator!=(std::default_sentinel_t) const { return at_ < list_->slots_.size(); }
    bool operator==(std::default_sentinel_t s) const { return !(*this != s); }

  private:
    void Skip() {
      while (at_ < list_->slots_.size() && !list_->slots_[at_]) ++at_;
    }
    TMapOwnedList* list_;
    size_t at_;
  };
  Iterator begin() const { return Iterator(const_cast<TMapOwnedList*>(this), 0); }
  std::default_sentinel_t end() const { return {}; }

  // Plain read-only walk without the removal bookkeeping (hot loops that change nothing).
  template <class F>
  void ForEachFast(F&& f) const {
    for (const auto& s : slots_)
      if (s) f(*s);
  }

private:
  friend class Iterator;
  // As TMapList: the growth rule for Capacity, geometric growth for the storage.
  void Reserve() {
    if (int(slots_.size()) >= capacity_) capacity_ = maplist::GrownCapacity(capacity_);
  }
  void Changed() {
    if (onChange_) onChange_();
  }
  // The slot index of the i-th live item (or the end).
  size_t SlotOf(int i) const {
    if (holes_ == 0) return size_t(i);
    size_t at = 0;
    for (; at < slots_.size(); ++at)
      if (slots_[at] && i-- == 0) break;
    return at;
  }
  void Compact() {
    if (holes_ == 0 || walkers_ > 0) return;
    slots_.erase(std::remove(slots_.begin(), slots_.end(), nullptr), slots_.end());
    holes_ = 0;
  }

  std::vector<std::unique_ptr<T>> slots_;
  int capacity_ = 0;
  size_t holes_ = 0;
  int walkers_ = 0;
  std::function<void()> onChange_;
};

}  // namespace trevanix
