#pragma once
// A pseudo-terminal that stands in for the LED controller's serial port: a program opens the
// slave side (its path goes to the program's --port), and the preview reads what it writes
// from the master side.

#include <string>

namespace halo::preview {

class VirtualPort {
  public:
    VirtualPort() = default;
    ~VirtualPort();
    VirtualPort(const VirtualPort&) = delete;
    VirtualPort& operator=(const VirtualPort&) = delete;

    // Opens a new pseudo-terminal in raw mode; false with `error` set when that fails. The
    // slave side stays open here too, so the master side reads no end of file while the
    // program has not opened the port yet or opens it anew.
    bool Open(std::string& error);
    void Close();

    int MasterFd() const { return master_; }  // non-blocking
    const std::string& Path() const { return path_; }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

}  // namespace halo::preview
