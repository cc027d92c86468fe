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

  UploadBrowser(ShellProgram& program, UploadKind kind);

  // Goes to the upload directory and reads it: before the browser is run.
  // kEnd when the program is to end (from a message waited on).
  enum class StartResult { kBrowse, kEnd };
  StartResult Start();

  void Draw() const override;
  Outcome OnOpen() override { return OnShown(); }
  Outcome OnKey(Key key) override;
  void Refresh() override;
  Outcome OnShown() override;
  const KeyTable* Keys() const override { return &keys_; }

  const Listing& listing() const { return listing_; }
  int list_cursor() const { return cursor_; }
  int list_row() const { return row_; }
  const std::vector<TaggedFile>& tagged() const { return tagged_; }
  int64_t tagged_total() const { return tagged_total_; }
  const std::string& browse_start() const { return browse_start_; }

  // Confirmed (Space) or cancelled (Esc); a confirmed batch browse writes
  // the list file.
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
  void DrawListing() const;
  void DrawTaggedPanel() const;
  void DrawTaggedEntry(int slot, bool highlight) const;
  // The state of a listing just read: the directory, the cursor on entry 1,
  // its faults to be told once it shows.
  void NewListing();

  // Navigation: state only; Refresh draws what it changed.
  void MoveUp();
  void MoveDown();
  void MoveHome();
  void MoveEnd();
  void PageDown();
  void PageUp();

  Outcome EnterDirectory(const DirEntry& entry);
  Outcome TagEntry(const DirEntry& entry);
  Outcome EnterKey();
  Outcome TabKey();
  Outcome Cancel();
  Outcome Finish();

  ShellProgram& program_;
  UploadKind kind_;
  KeyTable keys_;
  std::string dir_;           // the directory the list shows, as CurrentDir gave it
  std::string browse_start_;  // where browsing on the current drive began
  Listing listing_;
  std::vector<TaggedFile> tagged_;
  int64_t tagged_total_ = 0;
  int cursor_ = 1, row_ = 1;  // the entry under the cursor, and its list row
  // The summary shows the tagged files' counts from the first tag on, and
  // the panel its files.
  bool counts_shown_ = false;
  bool tell_faults_ = false;  // what the listing could not show is yet to be told
  // What ends the browse once the screen shows the key's state: a single
  // upload's tag, or the tagged panel left with Space or Esc.
  enum class Ending { kNone, kFinish, kCancel };
  Ending ending_ = Ending::kNone;
  bool confirmed_ = false;
};

}  // namespace tarv::shell
