// Work on a thread with a stack far below the usual 8 MiB: anything that
// went deeper on the stack once per symbol of a grammar, a text or a
// derivation overflows it.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <type_traits>

namespace praatwiel::testing {

template <class Work>
void OnASmallStack(std::size_t stack_bytes, Work&& work) {
  using Body = std::remove_reference_t<Work>;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* w) -> void* {
                  (*static_cast<Body*>(w))();
                  return nullptr;
                },
                &work),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

}  // namespace praatwiel::testing
