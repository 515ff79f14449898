// What a screen reader reads of the main window: a name (and, where it
// helps, a description) for every control the user can act on, in the
// window's language, and the keyboard's path through the keypad.
#pragma once

class QLabel;
class QObject;
class QWidget;

// Names the main window's controls and puts every key and the dial box on
// the keyboard's way, in the order the window reads. Run once the
// controls exist.
// Returns the keys' keyboard handler (a child of the window), which the
// window deletes first when it closes: a key losing the focus then must
// not draw with pictures the window has already let go.
QObject *NamePrincipalControls(QWidget &window);
// Tells a screen reader that a label now reads otherwise (the status line).
void AnnounceTextChange(QLabel *pLabel);
