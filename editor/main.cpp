#include "editor/editor.h"

namespace tarv::editor {

EditorState ge;
void ResetEditorState() { ge = EditorState{}; }

// Placeholder until the editor is written.
int RunEditor() { return 0; }

}  // namespace tarv::editor
