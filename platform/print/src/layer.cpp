/*
 * Carries a printout from the choice of device to its close and turns device errors into a message
 * for the operator. WYB_URZ stores the choice in the context's variables, DEV_OPEN builds the
 * Device from them, DEV_LINIA and write send output, and DEV_CLOSE ends it. The page number dev_ss
 * and the line count dev_ll are variables too, so title procedures can read and change them. After
 * a failed write the device is gone and error_ keeps the reason.
 */
#include "print/layer.hpp"

#include "core/error.hpp"
#include "core/strings.hpp"
#include "expr/compiler.hpp"
#include "expr/context.hpp"
#include "expr/error.hpp"
#include "print/preview.hpp"
#include "term/keys.hpp"
#include "ui/dialogs.hpp"
#include "ui/lists.hpp"
#include "ui/read.hpp"
#include "ui/screen.hpp"
#include "ui/ui.hpp"
#include "vars/store.hpp"

namespace print {

namespace {
constexpr const char* kSequenceNames[] = {"wyr_on", "wyr_off", "lb_on", "lb_off"};
constexpr const char kEmphasis[] = "bedsui";
}  // namespace

DeviceLayer::DeviceLayer(expr::Context& ctx, ui::Ui* ui, LayerConfig cfg) : ctx_(ctx), ui_(ui), cfg_(std::move(cfg)) {
  if (!cfg_.message)
    cfg_.message = [this](const std::vector<std::string>& lines) {
      if (ui_) ui::KOM3(*ui_, lines, 0, 0, 0);
    };
  if (!cfg_.preview)
    cfg_.preview = [this](const std::vector<std::string>& lines) {
      if (ui_) Preview(*ui_, lines).run();
    };
}

DeviceLayer::~DeviceLayer() = default;

core::Value DeviceLayer::get(std::string_view name) const {
  const core::Value* v = ctx_.vars.find(name);
  return v ? *v : core::Value();
}

int DeviceLayer::number(std::string_view name, int def) const {
  const core::Value v = get(name);
  return v.isNumber() ? static_cast<int>(v.num()) : def;
}

void DeviceLayer::set(std::string_view name, core::Value v) { ctx_.vars.assign(name, std::move(v)); }

void DeviceLayer::setPageLength() {
  if (cfg_.pageLines <= 0) return;
  if (!ctx_.vars.exists("p_licz_wie")) ctx_.vars.declarePublic("p_licz_wie");
  set("p_licz_wie", core::Value(cfg_.pageLines));
}

FrameChars DeviceLayer::frame() const {
  const core::Value g = get("p_graf");
  return FrameChars::of(!g.isLogical() || g.logical());
}

void DeviceLayer::fail(const std::string& why) {
  error_ = why;
  std::vector<std::string> lines{"Bl`a`d urza`dzenia wydruku:"};
  for (std::size_t b = 0;;) {
    const std::size_t e = why.find('\n', b);
    lines.push_back(why.substr(b, e == std::string::npos ? e : e - b));
    if (e == std::string::npos) break;
    b = e + 1;
  }
  cfg_.message(lines);
}

// Both false returns come before the first set, so a cancelled choice leaves the variables as they
// were. Without a ui the stored urzadzenie decides, and a value outside 1 to 3 becomes File.
bool DeviceLayer::WYB_URZ() {
  int chosen = number("urzadzenie", 0);
  if (ui_) {
    ui::MenuOptions o;
    o.title = "Wydruk na";
    o.first = chosen >= 1 && chosen <= 3 ? chosen : 1;
    o.set = ui::kSetChoice;
    {
      ui::Screen screen(*ui_);
      ui::choiceKeys(screen.keys());
      screen.showStatus();
      chosen = ui::MENU(*ui_, {"Drukarka", "Plik dyskowy", "Ekran"}, o);
    }
    if (chosen == 0) return false;
  } else if (chosen < 1 || chosen > 3) {
    chosen = static_cast<int>(Target::File);
  }
  if (chosen == static_cast<int>(Target::File) && ui_) {
    const core::Value cur = get("rap_file");
    std::string name = cur.isString() && !core::ALLTRIM(cur.str()).empty() ? core::ALLTRIM(cur.str()) : "wydruk.txt";
    core::Value field(core::PADR(name, 60));
    {
      ui::Screen screen(*ui_);
      screen.openWindow(ui::kStyleDialog, 10, 8, 12, 71, "Wydruk do pliku", ui::kSetDialog);
      // the field reads the keys; the table names them
      const auto byReader = [](int) { return ui::Next::Go; };
      screen.keys()
          .add({term::key::Enter, term::key::CtrlW}, "Enter", "Zatwierdzenie", byReader)
          .exit({term::key::Esc}, "Esc", "Rezygnacja");
      screen.showStatus();
      ui_->say(11, 10, "Plik:", ui_->color(ui::kSetDialog, 1));
      ui::Reader reader(*ui_);
      ui::GetList list{ui::Get::accessor("RAP_FILE", [&field] { return field; },
                                         [&field](const core::Value& v) { field = v; }, 11, 16, "@S53")};
      ui::READMODAL(reader, list);
    }
    // A blank name counts as Esc, and the last key is set to match, so a caller that looks at the
    // key sees a cancelled dialog.
    if (ui_->console().lastKey() == term::key::Esc || core::ALLTRIM(field.str()).empty()) {
      ui_->console().setLastKey(term::key::Esc);
      return false;
    }
    set("rap_file", core::Value(core::ALLTRIM(field.str())));
  }
  if (chosen == static_cast<int>(Target::Printer)) {
    int n = number("dev_lp", 0);
    if (n <= 0) n = cfg_.defaultPrinter;
    set("dev_lp", core::Value(n));
    set("dev_druk_lp", core::Value(cfg_.queueOf ? cfg_.queueOf(n) : std::string()));
  }
  set("urzadzenie", core::Value(chosen));
  setPageLength();
  return true;
}

// An earlier device still open is dropped here without close(). The old error goes too, or a later
// DEV_CLOSE without a device would still return false for it.
void DeviceLayer::DEV_OPEN() {
  dev_.reset();
  error_.clear();
  setPageLength();
  DeviceOptions o;
  o.target = static_cast<Target>(number("urzadzenie", 0));
  target_ = o.target;
  const core::Value file = get("rap_file");
  if (file.isString()) o.file = core::ALLTRIM(file.str());
  // A stored string wins even when it is empty, which is what WYB_URZ leaves when there is no
  // queueOf.
  const core::Value queue = get("dev_druk_lp");
  if (queue.isString()) o.queue = core::ALLTRIM(queue.str());
  else if (cfg_.queueOf) o.queue = cfg_.queueOf(number("dev_lp", cfg_.defaultPrinter));
  // Control sequences that the converter must pass through byte for byte instead of converting
  // them as text.
  std::vector<std::string> seq;
  auto addSeq = [&](const std::string& name) {
    const core::Value v = get(name);
    if (v.isString() && !v.str().empty()) seq.push_back(v.str());
  };
  for (const char* n : kSequenceNames) addSeq(n);
  for (const char* k = kEmphasis; *k; ++k) {
    addSeq(std::string("dev_") + *k + "_on");
    addSeq(std::string("dev_") + *k + "_off");
  }
  // The screen uses Cp852 and ignores p_pol; elsewhere a missing p_pol counts as 2.
  const core::CodePage cp = o.target == Target::Screen ? core::CodePage::Cp852 : codePageOf(number("p_pol", 2));
  o.convert = Converter(cp, std::move(seq));
  try {
    dev_ = std::make_unique<Device>(std::move(o));
  } catch (const core::Error& e) {
    fail(core::errorText(e));
    throw expr::Break();
  }
  set("dev_ss", core::Value(1));
  set("dev_ll", core::Value(0));
  printed_ = false;
}

// The page is ended by the line that no longer fits, not by the one that fills it: with p_licz_wie
// 8, the eighth line leaves dev_ll at 8 and the ninth calls DEV_EJECT first. A p_licz_wie of 0 or
// less means no page breaks here.
void DeviceLayer::lineOne(std::string_view stored) {
  const int perPage = number("p_licz_wie", 0);
  if (perPage > 0 && number("dev_ll", 0) >= perPage && !inTitle_) DEV_EJECT();
  // The title procedure prints through DEV_LINIA and so comes back here; inTitle_ keeps it from
  // starting itself again or ejecting its own page.
  if (!inTitle_ && number("dev_ll", 0) == 0 && !dev_->pageHasOutput()) {
    const core::Value t = get("tytul_proc");
    if (t.isString() && !core::ALLTRIM(t.str()).empty() && ctx_.registry.contains(core::ALLTRIM(t.str()))) {
      inTitle_ = true;
      try {
        expr::call(ctx_, core::ALLTRIM(t.str()));
      } catch (...) {
        // Left set, it would switch off titles and page breaks for the lines that follow.
        inTitle_ = false;
        throw;
      }
      inTitle_ = false;
    }
  }
  dev_->line(stored);
  printed_ = true;
  set("dev_ll", core::Value(number("dev_ll", 0) + 1));
}

void DeviceLayer::DEV_LINIA(const core::Value& v) {
  if (!dev_) {
    fail("urza`dzenie nie jest otwarte");
    throw expr::Break();
  }
  try {
    if (v.isArray()) {
      const core::ArrayPtr a = v.arr();
      for (const core::Value& e : *a) lineOne(core::textOr(e));
    } else {
      lineOne(core::textOr(v));
    }
  } catch (const core::IoError& e) {
    // Dropped before the message, so a later DEV_CLOSE does not try the failed device again but
    // returns false.
    dev_.reset();
    fail(core::errorText(e));
    throw expr::Break();
  }
}

// Bytes sent this way do not count in dev_ll, and without a device they are ignored, where
// DEV_LINIA would break.
void DeviceLayer::write(std::string_view bytes) {
  if (!dev_) return;
  try {
    dev_->raw(bytes);
    printed_ = printed_ || !bytes.empty();
  } catch (const core::IoError& e) {
    dev_.reset();
    fail(core::errorText(e));
    throw expr::Break();
  }
}

void DeviceLayer::DEV_EJECT() {
  if (dev_) {
    // Asked before eject(), which starts a new page. A page without output leaves dev_ss alone, so
    // two ejects in a row count one page.
    const bool had = dev_->pageHasOutput();
    try {
      dev_->eject();
    } catch (const core::IoError& e) {
      dev_.reset();
      fail(core::errorText(e));
      throw expr::Break();
    }
    if (had) set("dev_ss", core::Value(number("dev_ss", 1) + 1));
  }
  set("dev_ll", core::Value(0));
}

bool DeviceLayer::DEV_CLOSE() {
  if (!dev_) return error_.empty();
  // Moved out first, so the layer counts as closed even when close() throws.
  std::unique_ptr<Device> d = std::move(dev_);
  try {
    d->close();
  } catch (const core::IoError& e) {
    fail(core::errorText(e));
    return false;
  }
  if (d->target() == Target::Screen) cfg_.preview(d->screenLines());
  return true;
}

std::string DeviceLayer::PRNN_(std::string_view stored) const {
  if (dev_) return dev_->converter()(stored);
  return core::P_(stored, codePageOf(number("p_pol", 2)));
}

}  // namespace print
