#pragma once

class DesktopBus;

// Waits until the bus has been joined, or found absent; true when joined.
bool joinBus(DesktopBus &bus, int timeoutMs = 10000);
