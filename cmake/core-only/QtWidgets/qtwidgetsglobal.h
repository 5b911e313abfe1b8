// Stands first on the logic library's include path: every Qt Widgets header includes this one.
#error "The logic library links Qt Core only; Qt Widgets belongs in the window library (ui/)."
