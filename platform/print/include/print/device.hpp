// The print device: printouts go to a file, to a printer queue (through lp)
// or to the screen preview. Texts come in stored form (a Polish letter as a
// letter and a backquote, other bytes above 127 from code page 852) and are
// converted on output to the printer's code page. Printer control sequences
// (emphasis on and off) are known to the device and pass unconverted; they
// take no room in the visible width of a line.
//
// Lines end with CR LF on a printer and with LF in a file; a page ends with a
// form feed. Nothing is reported as printed that was not: a write that fails
// (a full disk), a queue that cannot be reached or an lp that fails throws
// core::IoError naming the reason, and the caller shows it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/polish.hpp"

namespace print {

enum class Target : int { None = 0, Printer = 1, File = 2, Screen = 3 };

// Printer code page of the Polish-letter standard p_pol: 1 Mazovia, 2 Latin 2
// (code page 852), anything else no Polish letters (a pair prints as its base
// letter; box bytes pass unchanged: code pages 437 and 852 share them).
core::CodePage codePageOf(int p_pol);

// Frame characters in stored form: the code page 852 box bytes when graphic,
// else "-", "|", "/", "\" and "+".
struct FrameChars {
  std::string h, v;                    // horizontal, vertical
  std::string tl, tr, bl, br;          // corners
  std::string tDown, tUp;              // tees at the top and bottom edge
  std::string tLeft, tRight;           // tees at the left and right edge
  std::string cross;
  static FrameChars of(bool graphic);
};

// Stored text to printer bytes.
class Converter {
public:
  explicit Converter(core::CodePage cp = core::CodePage::Cp852, std::vector<std::string> sequences = {});
  core::CodePage codePage() const { return cp_; }
  // The printer bytes of a stored text; control sequences are copied as they are.
  std::string operator()(std::string_view stored) const;
  // The stored text without the control sequences.
  std::string strip(std::string_view stored) const;
  // Characters the text takes on paper (a pair counts one, sequences none).
  std::size_t visibleWidth(std::string_view stored) const;

private:
  // Length of the control sequence starting at s[i], 0 when none does.
  std::size_t sequenceAt(std::string_view s, std::size_t i) const;
  core::CodePage cp_;
  std::vector<std::string> seq_;  // longest first
};

struct DeviceOptions {
  Target target = Target::None;
  std::filesystem::path file;  // Target::File
  std::string queue;           // Target::Printer; empty: lp's default queue
  std::string jobTitle;        // Target::Printer: lp -t
  Converter convert;
};

class Device {
public:
  // Opens the device: a file is opened (created when missing) at once;
  // throws core::IoError when it cannot be. An existing file is emptied by
  // the first byte printed; a file created here and left without a byte is
  // removed again at the close.
  explicit Device(DeviceOptions opt);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  Target target() const { return opt_.target; }
  const Converter& converter() const { return opt_.convert; }
  // One line (stored form) and its line end.
  void line(std::string_view stored);
  // Printer bytes at the current position, as they are (the screen preview
  // shows them as stored text).
  void raw(std::string_view bytes);
  // Ends the page (form feed; a file is flushed). A page with nothing on it
  // is not ended again.
  void eject();
  bool pageHasOutput() const { return pageOutput_; }
  // Ends the printout: the file is flushed and closed, the printer job handed
  // to lp. Throws core::IoError; a device closed once does nothing more.
  void close();
  bool closed() const { return closed_; }
  // The preview's lines (Target::Screen); a page end is an empty marker line "\f".
  const std::vector<std::string>& screenLines() const { return screen_; }
  // Bytes of a printer job (before close).
  const std::string& printerBytes() const { return buf_; }

private:
  void put(std::string_view bytes);
  bool flushFile();
  void dropUnwritten();
  static constexpr std::size_t kFileBuffer = 65536;
  DeviceOptions opt_;
  int file_ = -1;  // the output file (Target::File); its bytes wait in buf_
  std::string buf_;
  std::vector<std::string> screen_;
  bool pageOutput_ = false;
  bool closed_ = false;
  bool created_ = false;     // the file did not exist before the open
  bool emptyFirst_ = false;  // an existing file, emptied by the first byte
  bool written_ = false;     // a byte has gone to the file
};

// Runs lp with an argument vector (no shell): "lp", ["-d", queue], ["-t",
// title], the bytes on its standard input. Throws core::IoError with the
// queue and a Polish reason when lp cannot be started or ends with an error.
void runLp(const std::string& queue, const std::string& title, std::string_view bytes);

}  // namespace print
