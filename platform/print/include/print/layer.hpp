// The device layer as the programs call it: the operator's choice of device
// and the printing calls, with their state in the variables the programs read
// and write by name.
//
// Variables (the caller creates them as privates of its run; missing ones are
// created in the current frame):
//   urzadzenie   chosen device: 1 printer, 2 file, 3 screen (0 not chosen)
//   dev_lp       printer number (the workstation's default printer at first)
//   dev_druk_lp  printer queue of that number, as the settings name it
//   rap_file     output file of device 2
//   dev_ss       page number, 1 on DEV_OPEN, up by one on each page end
//   dev_ll       lines printed on the current page: each line adds 1, a page
//                end sets 0; callers may read and set it
// p_licz_wie (a public) is set from LayerConfig::pageLines by WYB_URZ and
// DEV_OPEN when the configuration gives a page length.
// Settings read on DEV_OPEN: p_pol (printer code page, see codePageOf),
// p_licz_wie (lines per page; 0 or missing: pages end only when the caller
// ends them), the printer sequences wyr_on/wyr_off, lb_on/lb_off and
// dev_X_on/dev_X_off (passed through unconverted, no width on paper), and
// tytul_proc: the name of a public function called at the top of every page,
// before its first line (it may print, adding to dev_ll itself).
//
// A line printed when dev_ll has reached p_licz_wie first ends the page.
// An error of the device (file not created, disk full, lp failing) is shown
// to the operator; DEV_OPEN and DEV_LINIA then raise a BREAK (the callers run
// them inside a protected sequence), DEV_CLOSE returns false.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.hpp"
#include "print/device.hpp"

namespace expr {
class Context;
}
namespace ui {
class Ui;
}

namespace print {

struct LayerConfig {
  // Queue name of printer number n (settings); empty: lp's default queue.
  std::function<std::string(int n)> queueOf;
  int defaultPrinter = 1;
  // Lines on a page, set into p_licz_wie when a device is chosen and when it
  // is opened (the same for the printer, a file and the preview); 0: the
  // layer leaves p_licz_wie as the caller set it.
  int pageLines = 0;
  // Shows the reason of a failure (default: a message box on the screen).
  std::function<void(const std::vector<std::string>& lines)> message;
  // Shows the printout on the screen (default: Preview).
  std::function<void(const std::vector<std::string>& lines)> preview;
};

class DeviceLayer {
public:
  // ui may be null (no screen: WYB_URZ keeps the device chosen in urzadzenie).
  DeviceLayer(expr::Context& ctx, ui::Ui* ui, LayerConfig cfg = {});
  ~DeviceLayer();

  // The operator chooses the device (and the file name for a file); false on
  // Esc (LASTKEY 27), the variables then unchanged.
  bool WYB_URZ();
  void DEV_OPEN();
  // One stored text, or each text of an array, as lines.
  void DEV_LINIA(const core::Value& textOrLines);
  void DEV_EJECT();
  bool DEV_CLOSE();
  // A stored text as printer bytes (for write()).
  std::string PRNN_(std::string_view stored) const;
  // Printer bytes at the current position, no line end (a title's "??").
  void write(std::string_view bytes);

  bool isOpen() const { return dev_ != nullptr; }
  // Something has been printed since the last DEV_OPEN.
  bool printedAny() const { return printed_; }
  // The page length WYB_URZ and DEV_OPEN set (LayerConfig::pageLines).
  int pageLines() const { return cfg_.pageLines; }
  void setPageLines(int lines) { cfg_.pageLines = lines; }
  // Lines on a page (p_licz_wie; 0: pages end only where the caller ends them).
  int linesPerPage() const { return number("p_licz_wie", 0); }
  // Lines printed on the current page so far (dev_ll).
  int linesOnPage() const { return number("dev_ll", 0); }
  // The frame characters of the printout (p_graf).
  FrameChars frame() const;
  // The device of the last DEV_OPEN.
  Target lastTarget() const { return target_; }
  // The reason of the last failure ("" when none).
  const std::string& lastError() const { return error_; }

private:
  void fail(const std::string& why);
  void lineOne(std::string_view stored);
  core::Value get(std::string_view name) const;
  int number(std::string_view name, int def) const;
  void set(std::string_view name, core::Value v);
  void setPageLength();

  expr::Context& ctx_;
  ui::Ui* ui_;
  LayerConfig cfg_;
  std::unique_ptr<Device> dev_;
  Target target_ = Target::None;
  bool inTitle_ = false;
  bool printed_ = false;
  std::string error_;
};

}  // namespace print
