// The suite's table catalogue: mervo.dbn (one row per table) and the
// directory list mervo.dbp, both in the suite root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace suite {

// A "|"-separated list ("MAIN | SLOWNIK", "TAG1| TAG2"): each entry trimmed.
// keepEmpty: empty entries stay in the result (positions count).
std::vector<std::string> splitList(std::string_view text, bool keepEmpty = false);

struct CatalogueEntry {
  std::uint32_t number = 0;    // record number in mervo.dbn (_BASE_NUMBER)
  std::string name;            // BASE_NAME trimmed
  std::string alias;           // BASE_ALIAS trimmed (the name when blank)
  int pathNumber = 0;          // BASE_PATH as stored
  std::vector<std::string> tags;  // INDEX_NAME split on "|"
  std::vector<std::string> keys;  // INDEX_KEY split on "|", same order
  bool memo = false;           // DBTFILE
  double priority = 0;         // PRIORYTET
};

class Catalogue {
public:
  static constexpr const char* kFile = "mervo.dbn";
  static constexpr const char* kDirFile = "mervo.dbp";

  explicit Catalogue(std::filesystem::path root);
  // True when root holds the catalogue and its directory list (a suite tree).
  static bool present(const std::filesystem::path& root);

  const std::filesystem::path& root() const { return root_; }
  // Reads both files again when either changed on disk since the last read
  // (another process registered or removed a table). A missing catalogue
  // reads as empty.
  void refresh();
  void reload();
  // Within a hold the files are checked on disk once: a table set is opened
  // against one reading of the catalogue.
  class Hold {
  public:
    explicit Hold(Catalogue& c) : c_(c) {
      if (c_.holds_++ == 0) c_.checked_ = false;
    }
    ~Hold() { --c_.holds_; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

  private:
    Catalogue& c_;
  };

  // Entries and pointers stay valid until the next call of this catalogue
  // (a lookup may read the catalogue again).
  const std::vector<CatalogueEntry>& entries();
  // By name: trimmed, without regard to case; nullptr when absent.
  const CatalogueEntry* find(std::string_view name);
  const CatalogueEntry* byNumber(std::uint32_t number);

  // PATH_TEXT of a directory number as stored, trimmed ("ZUNTA\"); "" for
  // the suite root and for numbers beyond the list (only |n| counts).
  std::string pathText(int pathNumber);
  // The absolute directory of a directory number, ending with "/".
  std::string directory(int pathNumber);
  // Absolute path of a table's data file (found without regard to case; a
  // missing file gets the name in lower case + ".dbf").
  std::string tableFile(const CatalogueEntry& e);

  // Registers a table (a row of the name is updated instead). Serialised
  // between processes; throws core::Error when the catalogue cannot be written.
  void add(const CatalogueEntry& e);
  // Marks the table's row(s) deleted; false when the name is not there.
  bool remove(std::string_view name);

private:
  struct Stamp {
    std::int64_t mtime = -1, size = -1;
    bool operator==(const Stamp&) const = default;
  };
  Stamp stampOf(const std::filesystem::path& p) const;
  std::filesystem::path file(const char* name) const;

  std::filesystem::path root_;
  std::vector<CatalogueEntry> entries_;
  std::vector<std::string> dirs_;
  Stamp dbnStamp_, dbpStamp_;
  bool loaded_ = false;
  int holds_ = 0;
  bool checked_ = false;  // within a hold
};

}  // namespace suite
