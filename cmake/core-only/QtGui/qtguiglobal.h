// Stands first on the logic library's include path: every Qt Gui header includes this one.
#error "The logic library links Qt Core only; Qt Gui belongs in the window library (ui/)."
