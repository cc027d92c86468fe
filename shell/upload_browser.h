// The upload file browser as a screen object: a 21-row list of the current
// directory beside a panel of tagged files and a summary box.
#pragma once

#include <string>
#include <vector>

#include "kit/key_table.h"
#include "kit/modal.h"
#include "shell/shell.h"

namespace tarv::shell {

class UploadBrowser : public Modal {
 public:
  static constexpr int kListRows = 21;

  // `kind` is 'S' (a single upload: the first tag confirms) or 'B'.
  UploadBrowser(ShellProgram& program, char kind);

  // Goes to the upload directory and reads it: before the browser is run.
  Outcome Start();

  void Draw() override;
  Outcome OnOpen() override;
  Outcome OnKey(Key key) override;
  void Refresh() override;
  const KeyTable* Keys() const override { return &keys_; }

  const Listing& listing() const { return listing_; }
  int list_cursor() const { return cursor_; }
  int list_row() const { return row_; }
  const std::vector<TaggedFile>& tagged() const { return tagged_; }
  int64_t tagged_total() const { return tagged_total_; }
  const std::string& browse_start() const { return browse_start_; }

  // Confirmed (Space) or cancelled (Esc); for kind 'B' a confirmed browse
  // writes the list file.
  bool confirmed() const { return confirmed_; }

 private:
  class TaggedPanel;

  Outcome ReportListingFaults();
  Outcome ShowFailure(std::string_view verb, const std::string& path, int error,
                      std::string_view consequence = {});
  Outcome ShowTwoRowMessage(const std::string& what, const std::string& why);

  void DrawFrame() const;
  void ShowCurrentDirectory() const;
  void DrawListEntry(int entry, int row) const;
  void DrawCurrentEntry(bool highlight) const;
  void DrawListRows() const;
  void DrawTaggedPanel() const;
  void DrawTaggedEntry(int slot, bool highlight) const;
  void ShowNewListing();

  // Navigation: state only; Refresh draws what it changed.
  void MoveUp();
  void MoveDown();
  void MoveHome();
  void MoveEnd();
  void PageDown();
  void PageUp();

  Outcome EnterDirectory(const DirEntry& entry);
  Outcome TagEntry(const DirEntry& entry);
  Outcome EnterKey(bool& confirm);
  Outcome TabKey(int& leave);
  Outcome Cancel();
  Outcome Finish();

  ShellProgram& program_;
  char kind_;
  KeyTable keys_;
  std::string dir_;           // the directory the list shows, as CurrentDir gave it
  std::string browse_start_;  // where browsing on the current drive began
  Listing listing_;
  std::vector<TaggedFile> tagged_;
  int64_t tagged_total_ = 0;
  int cursor_ = 1, row_ = 1;  // the entry under the cursor, and its list row
  // What the list shows: the entry on its first row and the highlight.
  int shown_first_ = 1, shown_cursor_ = 1, shown_row_ = 1;
  bool confirmed_ = false;
};

}  // namespace tarv::shell
