// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where the bytes for a terminal go: an interface, so that tests and
// benchmarks take them into memory (StringSink) and read them, or feed them
// to a terminal emulator, while the programs write them to a descriptor.

#include <string>
#include <string_view>

namespace dos {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// Bytes kept in memory, for tests and benchmarks.
class StringSink : public OutputSink {
 public:
  void Write(std::string_view bytes) override { data.append(bytes); }
  std::string data;
};

// Bytes written to a descriptor; retried on EINTR and EAGAIN, dropped for
// good once the descriptor fails (a terminal that has gone away).
class FdSink : public OutputSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void Write(std::string_view bytes) override;
  bool Failed() const { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
};

}  // namespace dos
