/*
 * Builds the settings window and the message boxes it uses, and connects them to the file logic.
 * The constructor creates the controls, then reads the file into them; from then on the controls
 * are the only copy of the values, gathered again at each save. Control flows through FLTK
 * callbacks: static functions get the object as their user pointer and call its methods, which
 * hide the window when it may close. Hiding is what ends the waiting loops, both in run and in the
 * message box. The input classes filter events before FLTK's own handling sees them.
 */
#include "settings/window.hpp"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace settings {

namespace {

// Geometry of the window, in pixels.
constexpr int kWinW = 647, kWinH = 400;
constexpr int kLeftW = 105;                               // pnLewa
// The panels fit inside the frame by one pixel: the top one spans 106 to 646 across and 1 to 352
// down, and the bottom one starts at 352 and ends at 399 of 400.
constexpr int kTopX = kLeftW + 1, kTopY = 1;              // pnGora
constexpr int kTopW = 540, kTopH = 351;
constexpr int kBottomY = 352, kBottomH = 47;              // pnDol
constexpr int kGroupX = kTopX + 1, kGroupY = kTopY + 93;  // grbBorelIni
constexpr int kGroupW = 538, kGroupH = 257;
constexpr int kFieldX = kGroupX + 136;
constexpr int kSmallFont = 11, kFont = 13, kHeadingFont = 19;

void styleText(Fl_Widget& w) {
  w.labelsize(kFont);
}

Fl_Box* label(int x, int y, int w, const char* text) {
  // The box keeps the pointer, not a copy, so text must outlive it; the callers pass literals.
  auto* b = new Fl_Box(x, y, w, 16, text);
  b->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  styleText(*b);
  return b;
}

// Text of a keyboard or paste event: all of it passes `ok`.
template <class Ok>
bool eventTextPasses(Ok ok) {
  // Checks bytes, not characters, so a predicate must accept bytes from 0x80 up if UTF-8 is to
  // pass. Empty text passes.
  const char* t = Fl::event_text();
  const int n = Fl::event_length();
  for (int i = 0; i < n; ++i)
    if (!ok(static_cast<unsigned char>(t[i]))) return false;
  return true;
}

// A key that types text (no Ctrl or Alt, a printable first byte).
bool typesText() {
  // Shortcuts and editing keys must not count as typing, or the operator entry would swallow them.
  if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) return false;
  return Fl::event_length() > 0 && static_cast<unsigned char>(Fl::event_text()[0]) >= 0x20 &&
         Fl::event_text()[0] != 0x7f;
}

// The modal box behind WindowPrompter.
bool messageBox(std::string_view text, bool question) {
  const std::string body(text);
  // fl_measure uses the current font, so it has to be set to the size the label will have.
  fl_font(FL_HELVETICA, kFont);
  int tw = 0, th = 0;
  fl_measure(body.c_str(), tw, th, 0);
  // Room for the icon at the left and the buttons below, with minimum sizes: text 200 wide and 20
  // high in a question gives a box of 290 by 110.
  const int w = std::max(tw + 90, question ? 230 : 160), h = std::max(th, 40) + 70;
  Fl_Double_Window box(w, h, "Informacja");
  bool answer = false;
  auto* icon = new Fl_Box(12, 12, 44, 44, "!");
  icon->box(FL_THIN_UP_BOX);
  icon->labelfont(FL_HELVETICA_BOLD);
  icon->labelsize(34);
  icon->color(FL_YELLOW);
  auto* msg = new Fl_Box(66, 12, w - 78, h - 62);
  msg->copy_label(body.c_str());
  msg->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  msg->labelsize(kFont);
  struct Answer {
    Fl_Double_Window* box;
    bool* answer;
    bool value;
  };
  auto press = [](Fl_Widget*, void* a) {
    auto* ans = static_cast<Answer*>(a);
    *ans->answer = ans->value;
    ans->box->hide();
  };
  // The buttons hold pointers to these locals; that works because the function does not return
  // before the box is hidden.
  Answer yes{&box, &answer, true}, no{&box, &answer, false};
  if (question) {
    // A return button, so Enter answers yes.
    auto* t = new Fl_Return_Button(w / 2 - 95, h - 40, 90, 28, "&Tak");
    t->callback(press, &yes);
    auto* n = new Fl_Button(w / 2 + 5, h - 40, 90, 28, "&Nie");
    n->callback(press, &no);
  } else {
    auto* ok = new Fl_Return_Button(w / 2 - 45, h - 40, 90, 28, "OK");
    // OK shares the "no" answer, which tell ignores.
    ok->callback(press, &no);
  }
  box.callback(press, &no);  // Esc or the title-bar button
  box.end();
  box.set_modal();
  box.show();
  while (box.shown()) Fl::wait();
  return answer;
}

}  // namespace

bool WindowPrompter::ask(std::string_view text) { return messageBox(text, true); }
void WindowPrompter::tell(std::string_view text) { messageBox(text, false); }

// --- controls ---------------------------------------------------------------

SpinEdit::SpinEdit(int x, int y, int w, int h, int lo, int hi)
    : Fl_Group(x, y, w, h),
      input_(x, y, w - 17, h),
      up_(x + w - 17, y, 17, h / 2, "@-48>"),
      down_(x + w - 17, y + h / 2, 17, h - h / 2, "@-42>"),
      lo_(lo),
      hi_(hi) {
  // The group starts collecting children in its base constructor, so the three member widgets
  // joined it as they were built. Ending it here lets later widgets go to the enclosing group.
  end();
  input_.textsize(kFont);
  up_.callback(stepCb, this);
  down_.callback(stepCb, this);
  up_.clear_visible_focus();
  down_.clear_visible_focus();
  value(lo);
}

// As typed (the save refuses a value out of range with a message).
int SpinEdit::value() const {
  // Empty or non-numeric text gives 0. The clamp keeps a very long number within int while leaving
  // it visibly out of range.
  const long v = std::strtol(input_.value(), nullptr, 10);
  return static_cast<int>(std::clamp<long>(v, -999999, 999999));
}

// Unlike the getter, this holds the number to the range.
void SpinEdit::value(int v) { input_.value(std::to_string(std::clamp(v, lo_, hi_)).c_str()); }

void SpinEdit::stepCb(Fl_Widget* w, void* self) {
  auto* s = static_cast<SpinEdit*>(self);
  // Goes through both overloads, so a step also repairs a typed value: 150 stepped down is 149,
  // then held to 99. At either limit a step changes nothing.
  s->value(s->value() + (w == &s->up_ ? 1 : -1));
  s->do_callback();
}

int OperatorInput::handle(int event) {
  const auto ok = [] {
    return isOperatorText(std::string_view(Fl::event_text(), static_cast<std::size_t>(Fl::event_length())));
  };
  // Returning 1 marks the event as handled, so the key never reaches the entry. Only typing keys
  // are tested; arrows, Backspace and Ctrl combinations go on to Fl_Input.
  if (event == FL_KEYBOARD && typesText() && !ok()) return 1;
  // A paste is taken whole or not at all: "AB 1" is refused for its blank.
  if (event == FL_PASTE && !ok()) return 1;
  return Fl_Input::handle(event);
}

int PathInput::handle(int event) {
  const auto printable = [](unsigned char c) { return c >= 0x20 && c != 0x7f; };
  // A copied path with a line break at its end is refused entirely, not shortened.
  if (event == FL_PASTE && !eventTextPasses(printable)) return 1;
  return Fl_Input::handle(event);
}

// --- the window -------------------------------------------------------------

namespace {

Fl_Menu_Item* printerItems() {
  // Static because Fl_Choice uses the array without copying it. The extra zeroed item ends the
  // menu. Filling items directly also keeps "LPT1 / 1" whole, where Fl_Choice's add() would take
  // the slash for a submenu.
  static Fl_Menu_Item items[kPrinterCount + 1] = {};
  for (int i = 0; i < kPrinterCount; ++i) {
    items[i].text = kPrinters[i];
    items[i].labelsize_ = kFont;
  }
  return items;
}

}  // namespace

MainWindow::MainWindow(SettingsFile file, Prompter& prompter)
    : file_(std::move(file)), prompter_(prompter), texts_(textsFor(file_.name())) {
  Fl::scheme("gtk+");
  // Set before any widget is created, since widgets take their default size when built.
  FL_NORMAL_SIZE = kSmallFont;
  win_ = std::make_unique<Fl_Double_Window>(kWinW, kWinH, "Program Mavrico");
  // Equal minimum and maximum make the window a fixed size, which the pixel layout needs.
  win_->size_range(kWinW, kWinH, kWinW, kWinH);
  win_->callback(windowCb, this);

  // Each group collects the widgets created until its end(), so the order of new and end() decides
  // the nesting.
  auto* left = new Fl_Group(0, 0, kLeftW, kWinH);  // pnLewa
  left->box(FL_THIN_UP_BOX);
  auto* logo = new Fl_Box(1, 1, kLeftW - 1, kWinH - 2, "Mavrico");  // imLogo
  logo->box(FL_FLAT_BOX);
  logo->color(fl_rgb_color(0x23, 0x4a, 0x7d));
  logo->labelcolor(FL_WHITE);
  logo->labelfont(FL_HELVETICA_BOLD_ITALIC);
  logo->labelsize(20);
  logo->align(FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  left->end();

  auto* right = new Fl_Group(kLeftW, 0, kWinW - kLeftW, kWinH);  // pnPrawa
  right->box(FL_THIN_UP_BOX);

  auto* top = new Fl_Group(kTopX, kTopY, kTopW, kTopH);  // pnGora
  top->box(FL_THIN_UP_BOX);
  heading_ = new Fl_Box(kTopX + 16, kTopY + 32, 508, 23);  // lbEdycja
  heading_->copy_label(texts_.heading.c_str());
  heading_->labelsize(kHeadingFont);
  heading_->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE);

  auto* group = new Fl_Group(kGroupX, kGroupY, kGroupW, kGroupH, "Parametry środowiska ");  // grbBorelIni
  group->box(FL_ENGRAVED_FRAME);
  group->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
  styleText(*group);
  label(kGroupX + 16, kGroupY + 40, 110, "QVR");           // Label1
  label(kGroupX + 16, kGroupY + 98, 110, "QVR_LPT");       // Label2
  label(kGroupX + 16, kGroupY + 157, 110, "QOXOPERATOR");  // Label4
  label(kGroupX + 16, kGroupY + 216, 62, "QVR_EXE");       // Label5
  // tab order: spin edit, operator, directory, printer list
  qvr_ = new SpinEdit(kFieldX, kGroupY + 36, 121, 24, 0, kQvrMax);  // JvSpEdQVR
  qvr_->input().tooltip(kHintQVR);
  oper_ = new OperatorInput(kFieldX, kGroupY + 153, 193, 24);  // jvvaedQOXOPERATOR
  oper_->tooltip(kHintOperator);
  exe_ = new PathInput(kGroupX + 80, kGroupY + 212, 417 - 24, 24);  // jvdiredQVR_EXE
  // The tooltip keeps this pointer; texts_ is a member declared before win_, so it outlives the
  // widgets.
  exe_->tooltip(texts_.exeHint.c_str());
  auto* browse = new Fl_Button(kGroupX + 80 + 417 - 24, kGroupY + 212, 24, 24, "...");
  browse->clear_visible_focus();
  browse->tooltip(texts_.exeHint.c_str());
  browse->callback(browseCb, this);
  printer_ = new Fl_Choice(kFieldX, kGroupY + 94, 209, 24);  // jvcmbxQVR_LPT
  printer_->menu(printerItems());
  printer_->textsize(kFont);
  printer_->tooltip(kHintLPT);
  for (Fl_Input* in : {static_cast<Fl_Input*>(&qvr_->input()), oper_, exe_}) in->textsize(kFont);
  group->end();
  top->end();

  auto* bottom = new Fl_Group(kTopX, kBottomY, kTopW, kBottomH);  // pnDol
  bottom->box(FL_THIN_UP_BOX);
  cancel_ = new Fl_Button(kTopX + 304, kBottomY + 8, 83, 33, "&Anuluj");  // btbnAnuluj
  cancel_->tooltip(kHintCancel);
  cancel_->callback([](Fl_Widget*, void* self) { static_cast<MainWindow*>(self)->cancelClick(); }, this);
  save_ = new Fl_Button(kTopX + 424, kBottomY + 8, 83, 33, "&Zapisz");  // btbnZapisz
  save_->tooltip(kHintSave);
  save_->callback([](Fl_Widget*, void* self) { static_cast<MainWindow*>(self)->saveClick(); }, this);
  for (Fl_Button* b : {cancel_, save_}) styleText(*b);
  bottom->end();

  right->end();
  win_->end();

  // May already show messages, before the window itself is visible. An unknown printer arrives as
  // -1 and leaves the list with nothing chosen.
  const Values v = file_.read(prompter_);
  qvr_->value(v.QVR);
  printer_->value(v.QVR_LPT);
  oper_->value(v.QOXOPERATOR.c_str());
  exe_->value(v.QVR_EXE.c_str());
}

// win_ deletes the widgets inside it; the raw pointers own nothing.
MainWindow::~MainWindow() = default;

void MainWindow::show() {
  // Fonts can be measured only once the display is open. The loop below then shrinks the heading
  // from 19 at most down to 13.
  fl_open_display();
  // the heading whole within its label: a smaller size when the font is wide
  int size = kHeadingFont;
  fl_font(heading_->labelfont(), size);
  while (size > kFont && fl_width(heading_->label()) > heading_->w()) fl_font(heading_->labelfont(), --size);
  heading_->labelsize(size);
  win_->position((Fl::w() - kWinW) / 2, (Fl::h() - kWinH) / 2);
  win_->show();
  printer_->take_focus();
}

int MainWindow::run() {
  show();
  while (win_->shown()) Fl::wait();
  return 0;
}

bool MainWindow::shown() const { return win_->shown(); }

// Hands over the controls unchecked: QVR may be out of range and QVR_LPT may be -1, which save
// refuses.
Values MainWindow::values() const {
  Values v;
  v.QVR = qvr_->value();
  v.QVR_LPT = printer_->value();
  v.QOXOPERATOR = oper_->value();
  v.QVR_EXE = exe_->value();
  return v;
}

void MainWindow::saveClick() {
  // Declined and Failed both leave the window open with the entries as typed.
  if (file_.save(values(), prompter_) == SaveResult::Saved) win_->hide();
}

void MainWindow::cancelClick() {
  if (confirmCancel(prompter_)) win_->hide();
}

void MainWindow::windowCb(Fl_Widget*, void* self) {
  auto* m = static_cast<MainWindow*>(self);
  // FLTK calls this for Esc and for the title-bar button alike. The event type is checked too,
  // because the key alone could be left from an earlier press.
  if ((Fl::event() == FL_SHORTCUT || Fl::event() == FL_KEYBOARD) && Fl::event_key() == FL_Escape)
    m->cancelClick();
  else
    m->win_->hide();  // the title-bar button: no question, nothing saved
}

void MainWindow::browseCb(Fl_Widget*, void* self) {
  auto* m = static_cast<MainWindow*>(self);
  Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
  chooser.title("Wybierz katalog");
  if (*m->exe_->value()) chooser.directory(m->exe_->value());
  // show() gives 0 only when a directory was picked; cancelling or an error leaves the entry as it
  // was.
  if (chooser.show() == 0 && chooser.filename()) m->exe_->value(chooser.filename());
}

}  // namespace settings
