// The configuration editor: its state and its screens.
#pragma once

#include <string>

#include "common/config_file.h"
#include "common/program_state.h"

namespace tarv::editor {

struct EditorState {
  int EditorMenuItem = 1;
  // General settings.
  int GeneralItem = 1;
  // Protocol tables.
  int TableRow = 1, TableColumn = 1;
  // Colours.
  int PreviewMenu = 1, ColorItem = 1;
  bool ClearPreview = false;
};

extern EditorState ge;
void ResetEditorState();

// Start-up to exit; returns the exit code.
int RunEditor();

void DrawEditorMenu();
void DrawEditorMenuItem();
void EditorMenuDown();
void EditorMenuUp();
// The raised panel of the main menu and the general screen, `rows` high.
void DrawEditorPanel(int rows, const std::string& title);
bool EndRequested();

void GeneralScreen();
void ExitProgram();
void EditDownloadTable();
void EditUploadTable();
void EditMenuColors();

}  // namespace tarv::editor
