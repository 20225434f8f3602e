#include "editor/PluginEditor.h"

void QuillmoxEditor::showLoopMenu() {}
