// Stands in for Qt D-Bus's global header where the window is compiled: D-Bus belongs to the
// desktop pieces behind ui/desktop/jobondesktop.h, never to the window.
#error "Qt D-Bus in the window: tell the desktop through JobOnDesktop instead"
