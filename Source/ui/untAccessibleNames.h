// What a screen reader reads of the main window: a name (and, where it
// helps, a description) for every control the user can act on, in the
// window's language, and the keyboard's path through the keypad.
#pragma once

class QLabel;
class QWidget;

// Names the main window's controls and sets the Tab order of the dial
// box, keypad, dial, clear and reject keys. Run once the controls exist.
void NamePrincipalControls(QWidget &window);
// Tells a screen reader that a label now reads otherwise (the status line).
void AnnounceTextChange(QLabel *pLabel);
