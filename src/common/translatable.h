#pragma once

// Marks a fixed text of a Qt-free table as one the windows translate: Qt's lupdate finds the
// texts to translate by this macro's name, and the window shows the text through tr() under the
// context named here. The text itself stays as written. The definition is Qt's own, so that a
// file seeing both has one macro.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif
