#pragma once

#include <functional>
#include <type_traits>

namespace json {

// A list member that the reader hands over one element at a time, so that a
// long array is never held whole: each element is decoded into a fresh T
// (by the same rules as a std::vector's) and passed to `take`, in order.
// Each array read for the member starts with `restart`, since a later array
// for the same key replaces the earlier one, as it does a vector's elements.
template <class T>
struct Each {
  using value_type = T;

  std::function<void()> restart;
  std::function<void(T&&)> take;
};

template <class T>
struct IsEach : std::false_type {};
template <class T>
struct IsEach<Each<T>> : std::true_type {};

}  // namespace json
