// The Mavrico window on a private Xvfb display: fields shown, typed, saved
// and cancelled through FLTK events, then the settings file compared.
#include <gtest/gtest.h>

#include "settings/window.hpp"
#include "scripted_prompter.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/fl_draw.H>
#include <FL/x.H>  // after gtest: X11 defines None
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// X client libraries keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer looks this function up by name, hence the C linkage. Each line silences leaks
  // whose call stack passes through the named library.
  return "leak:libfontconfig\nleak:libX11\nleak:libXft\nleak:libxcb\nleak:libXrender\n";
}

namespace {

namespace fs = std::filesystem;

// Looks for an executable entry as execlp would, so a missing server can be noticed before
// forking. The fallback list serves an unset PATH; empty entries are skipped.
bool onPath(const std::string& prog) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string d; std::getline(dirs, d, ':');)
    if (!d.empty() && ::access((fs::path(d) / prog).c_str(), X_OK) == 0) return true;
  return false;
}

// One Xvfb server for the test process, on a display it chooses itself.
class Xvfb : public ::testing::Environment {
public:
  // True once the server has reported its display, as pid_ is set only after that.
  static bool running() { return pid_ > 0; }

  void SetUp() override {
    // Leaving early keeps pid_ at 0, which makes the window tests skip instead of fail.
    if (!onPath("Xvfb")) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      // pipe() sets no close-on-exec flag, so the write end stays open across execlp and the
      // server can write its display number to it.
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // Blocks until the server sends its number and a line break. If execlp fails, the child exits
    // and the read reports end of file; that works because the parent has closed its own copy of
    // the write end.
    std::string display;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') display += c;
    ::close(fds[0]);
    // A failed fork must be caught before the kill below, since kill(-1, ...) signals every
    // process the user may signal.
    if (pid < 0) return;
    if (display.empty()) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
      return;
    }
    // Recorded after the display is known. A reply of "99" gives DISPLAY=":99", set before a test
    // makes FLTK open its connection.
    pid_ = pid;
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
  }

  void TearDown() override {
    if (pid_ <= 0) return;
    // The connection is closed while the server still runs, because Xlib ends the process when it
    // loses its server.
    if (fl_display) fl_close_display();
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

private:
  static inline pid_t pid_ = 0;
};

// Registered during static initialisation, before the tests run. googletest owns the object and
// deletes it; the variable exists to make the call happen.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Xvfb);

using settingstest::ScriptedPrompter;

// A key typed into the window, as FLTK delivers it.
void key(Fl_Window& w, int keysym, const std::string& text, int state = 0) {
  // Fl::e_text is a bare pointer, so the buffer is static and the text outlives this call.
  static std::string buf;
  buf = text;
  Fl::e_keysym = keysym;
  Fl::e_text = buf.data();
  Fl::e_length = static_cast<int>(buf.size());
  Fl::e_state = state;
  Fl::handle(FL_KEYBOARD, &w);
  // Cleared so that a modifier such as Alt does not stick to later events.
  Fl::e_state = 0;
}

// Sends one key per byte, so it suits ASCII only; a Polish letter would be split and has to go
// through key() whole.
void type(Fl_Window& w, const std::string& text) {
  for (char c : text) key(w, static_cast<unsigned char>(c), std::string(1, c));
}

// Fl::check() handles what is pending without waiting. Several rounds are run because handling one
// event can queue others.
void settle() {
  for (int i = 0; i < 5; ++i) Fl::check();
}

// Every label of a group and its subgroups.
void labels(Fl_Group& g, std::vector<std::string>& out) {
  for (int i = 0; i < g.children(); ++i) {
    Fl_Widget* w = g.child(i);
    if (w->label()) out.push_back(w->label());
    if (auto* sub = w->as_group()) labels(*sub, out);
  }
}

// Searches direct children only and compares the full label, including "&". Gives null when
// nothing matches or the first match is not a button.
Fl_Button* buttonLabelled(Fl_Group& g, const std::string& text) {
  for (int i = 0; i < g.children(); ++i)
    if (g.child(i)->label() && text == g.child(i)->label()) return dynamic_cast<Fl_Button*>(g.child(i));
  return nullptr;
}

class Window : public ::testing::Test {
protected:
  void SetUp() override {
    if (!Xvfb::running()) GTEST_SKIP() << "Xvfb is not installed";
    std::string tmpl = (fs::temp_directory_path() / "zn_mavrico_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    dir_ = root_ / "tarn_qvr";
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp too, and then root_ is still empty.
    if (!root_.empty()) fs::remove_all(root_);
  }

  std::string slurp(const std::string& name = "BOREL.INI") const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void put(const std::string& text, const std::string& name = "BOREL.INI") {
    fs::create_directories(dir_);
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  // Returns once the window is exposed and pending events are handled, so that focus is settled
  // before a test types.
  std::unique_ptr<settings::MainWindow> open(settings::Prompter& p, const std::string& name = "BOREL.INI") {
    auto w = std::make_unique<settings::MainWindow>(settings::SettingsFile(dir_, name), p);
    w->show();
    w->window().wait_for_expose();
    settle();
    return w;
  }

  fs::path root_, dir_;
  ScriptedPrompter p_;
};

TEST_F(Window, ShowsTheFileWithItsLabels) {
  put("[Default]\nQVR=12\nQVR_LPT=0\nQOXOPERATOR=ANNA\nQVR_EXE=/opt/qvr\n", "VALDRIM.INI");
  auto w = open(p_, "VALDRIM.INI");
  EXPECT_TRUE(w->shown());
  EXPECT_STREQ(w->window().label(), "Program Mavrico");
  EXPECT_EQ(w->window().w(), 647);
  EXPECT_EQ(w->window().h(), 400);
  EXPECT_STREQ(w->heading().label(), "Edycja parametrów środowiskowych programu VALDRIM");
  std::vector<std::string> all;
  labels(w->window(), all);
  for (const char* l : {"QVR", "QVR_LPT", "QOXOPERATOR", "QVR_EXE", "Parametry środowiska ", "&Zapisz", "&Anuluj"})
    EXPECT_NE(std::find(all.begin(), all.end(), l), all.end()) << l;
  EXPECT_STREQ(w->qvr().input().value(), "12");
  // 0 is a real choice with a blank text, unlike -1, which means nothing chosen; it accounts for
  // the extra entry in the size checked below.
  EXPECT_EQ(w->printer().value(), 0);
  EXPECT_STREQ(w->printer().text(), "");
  EXPECT_STREQ(w->oper().value(), "ANNA");
  EXPECT_STREQ(w->exe().value(), "/opt/qvr");
  EXPECT_EQ(Fl::focus(), &w->printer());
  EXPECT_STREQ(w->exe().tooltip(), settings::textsFor("VALDRIM.INI").exeHint.c_str());
  EXPECT_STREQ(w->printer().tooltip(), settings::kHintLPT);
  EXPECT_EQ(w->printer().size(), settings::kPrinterCount + 1);
  EXPECT_TRUE(p_.shown.empty());
}

// The heading of each program is shown whole within its label.
TEST_F(Window, TheHeadingFitsItsLabel) {
  for (const char* name : {"BOREL.INI", "KORTEX.INI", "VALDRIM.INI"}) {
    auto w = open(p_, name);
    Fl_Box& h = w->heading();
    // fl_width() measures in the current font, so the label's own font has to be selected first.
    fl_font(h.labelfont(), h.labelsize());
    EXPECT_LE(fl_width(h.label()), h.w()) << name;
    // The lower limit keeps the heading from passing the width check by shrinking until it is
    // unreadable.
    EXPECT_GE(h.labelsize(), 13) << name;
  }
}

TEST_F(Window, TypedValuesSavedWithAltZ) {
  auto w = open(p_);
  EXPECT_STREQ(w->qvr().input().value(), "0");
  EXPECT_STREQ(w->printer().text(), "LPT1 / 1");
  // operator: letters and digits only
  w->oper().take_focus();
  type(w->window(), " o-la_7 ");
  EXPECT_STREQ(w->oper().value(), "ola7");
  // a number out of 0..99 is kept as typed and refused at the save
  w->qvr().input().take_focus();
  // Typing inserts into the present text, so the default "0" must be cleared first.
  w->qvr().input().value("");
  type(w->window(), "150");
  EXPECT_EQ(w->values().QVR, 150);
  // No answer is queued: the range check must refuse before any question.
  w->saveButton().do_callback();
  EXPECT_TRUE(w->shown());
  EXPECT_EQ(p_.shown, std::vector<std::string>{std::string("!") + settings::kBadQvr});
  p_.shown.clear();
  w->qvr().input().value("");
  type(w->window(), "42");
  w->printer().value(10);
  w->exe().value("  ");
  // Enter does not save; Alt+Z does
  key(w->window(), FL_Enter, "\r");
  // A save started by Enter would have asked its question, leaving a text here.
  EXPECT_TRUE(p_.shown.empty());
  p_.answers = {true};
  key(w->window(), 'z', "z", FL_ALT);
  EXPECT_FALSE(w->shown());
  EXPECT_EQ(p_.shown, std::vector<std::string>{std::string("?") + settings::kAskSave});
  EXPECT_EQ(slurp(), "[Default]\r\nQVR=42\r\nQVR_LPT=10\r\nQOXOPERATOR=ola7\r\nQVR_EXE=\r\n");
}

// An operator's name with Polish letters is typed and kept in the settings
// file as the programs read it (a letter and a backquote).
TEST_F(Window, AnOperatorWithPolishLetters) {
  // "Ż" is stored as "X`", so this name reads as "Żaneta".
  put("[Default]\nQOXOPERATOR=X`aneta\n");
  auto w = open(p_);
  EXPECT_STREQ(w->oper().value(), "Żaneta");
  w->oper().value("");
  w->oper().take_focus();
  // Each string is one key event carrying a whole UTF-8 character. The backquote and "é" are
  // dropped, so ten keys leave eight characters.
  for (const char* c : {"Ł", "u", "`", "c", "j", "a", "é", "Ś", "ó", "7"}) key(w->window(), 0, c);
  EXPECT_STREQ(w->oper().value(), "ŁucjaŚó7");
  p_.answers = {true};
  key(w->window(), 'z', "z", FL_ALT);
  EXPECT_FALSE(w->shown());
  // The existing key keeps its place, and the three missing ones follow in their usual order.
  EXPECT_EQ(slurp(), "[Default]\nQOXOPERATOR=L`ucjaS`o`7\nQVR=0\nQVR_LPT=1\nQVR_EXE=\n");
}

TEST_F(Window, CancelEscAndTheTitleBarButtonSaveNothing) {
  auto w = open(p_);
  w->oper().value("X");
  // Esc asks; No keeps the window
  p_.answers = {false};
  key(w->window(), FL_Escape, "\x1b");
  EXPECT_TRUE(w->shown());
  p_.answers = {true};
  w->cancelButton().do_callback();
  EXPECT_FALSE(w->shown());
  // Two equal questions: one from Esc, one from the button.
  EXPECT_EQ(p_.shown, std::vector<std::string>(2, std::string("?") + settings::kAskCancel));
  // the title-bar button: no question
  p_.shown.clear();
  w->show();
  settle();
  // do_callback() sets no event by itself, so the event number is set to what FLTK reports when
  // the title-bar button is used.
  Fl::e_number = FL_CLOSE;
  w->window().do_callback();
  EXPECT_FALSE(w->shown());
  EXPECT_TRUE(p_.shown.empty());
  EXPECT_FALSE(fs::exists(dir_));
}

TEST_F(Window, NoPrinterChosenKeepsTheWindowOpen) {
  const std::string before = "[Inne]\nA=1\n[Default]\nQVR_LPT=30\n";
  put(before);
  auto w = open(p_);
  EXPECT_EQ(w->printer().value(), -1);
  // The stored 30 was read as -1, so the save is refused, and the window must stay open for a
  // correction.
  w->saveButton().do_callback();
  EXPECT_TRUE(w->shown());
  EXPECT_EQ(p_.shown, std::vector<std::string>{std::string("!") + settings::kNoPrinter});
  EXPECT_EQ(slurp(), before);
  // choosing a printer makes the save go through
  w->printer().value(3);
  p_.answers = {true};
  w->saveButton().do_callback();
  EXPECT_FALSE(w->shown());
  EXPECT_EQ(slurp(), "[Inne]\nA=1\n[Default]\nQVR_LPT=3\nQVR=0\nQOXOPERATOR=\nQVR_EXE=\n");
}

// The real message boxes, answered through the window that FLTK shows.
TEST_F(Window, MessageBoxesAnswered) {
  // A message box runs its own event loop and blocks the callback that opened it. The answer
  // therefore has to come from a timer armed before the callback is called.
  settings::WindowPrompter prompter;
  put("[Default]\nQVR_LPT=30\n");
  auto w = open(prompter);
  struct Seen {
    std::string caption, text;
    std::function<void(Fl_Window&)> answer;
  };
  std::vector<Seen> seen;
  std::deque<std::function<void(Fl_Window&)>> answers;
  // FLTK timeouts take a plain function pointer, so the capturing function is reached through a
  // static. It refers to this test's locals and must not fire after the test ends.
  static std::function<void()> poll;
  poll = [&] {
    Fl_Window* box = Fl::modal();
    // Tries again every 0.01 s until a modal box is on screen. Once a box is answered the timer is
    // not renewed, so it is armed anew for the next one.
    if (!box || !box->shown()) return Fl::add_timeout(0.01, [](void*) { poll(); });
    std::string text;
    // The longest label is taken as the message, as button labels such as "&Tak" are shorter.
    for (int i = 0; i < box->children(); ++i)
      if (box->child(i)->label() && std::string(box->child(i)->label()).size() > text.size())
        text = box->child(i)->label();
    seen.push_back({box->label(), text, nullptr});
    // An answer must be queued for every box. It is taken off the queue before it runs, because
    // running it closes the box.
    auto a = answers.front();
    answers.pop_front();
    a(*box);
  };
  const auto press = [](const char* label) {
    return [label](Fl_Window& box) {
      Fl_Button* b = buttonLabelled(box, label);
      ASSERT_NE(b, nullptr) << label;
      b->do_callback();
    };
  };
  // no printer: OK pressed with Enter
  answers.push_back([](Fl_Window& box) { key(box, FL_Enter, "\r"); });
  Fl::add_timeout(0.01, [](void*) { poll(); });
  w->saveButton().do_callback();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].caption, "Informacja");
  EXPECT_EQ(seen[0].text, settings::kNoPrinter);
  EXPECT_TRUE(w->shown());
  // cancel: No by Esc, then save: Yes
  w->printer().value(2);
  answers.push_back([](Fl_Window& box) { key(box, FL_Escape, "\x1b"); });
  Fl::add_timeout(0.01, [](void*) { poll(); });
  w->cancelButton().do_callback();
  EXPECT_TRUE(w->shown());
  answers.push_back(press("&Tak"));
  Fl::add_timeout(0.01, [](void*) { poll(); });
  w->saveButton().do_callback();
  // One refusal and two questions so far; the assertion guards the indexing below.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].text, settings::kAskCancel);
  EXPECT_EQ(seen[2].text, settings::kAskSave);
  EXPECT_FALSE(w->shown());
  EXPECT_EQ(slurp(), "[Default]\nQVR_LPT=2\nQVR=0\nQOXOPERATOR=\nQVR_EXE=\n");
}

}  // namespace
