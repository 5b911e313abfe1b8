// A guard that never says it is ready: it takes the place of vantrel-encoder-guard.exe in a test,
// as a guard the machine does not run would. It ends when the program that started it lets go of
// its input, as the real guard does.

#include <windows.h>

int main()
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    char word = 0;
    DWORD read = 0;
    while (::ReadFile(input, &word, 1, &read, nullptr) && read > 0) {
    }
    return 0;
}
