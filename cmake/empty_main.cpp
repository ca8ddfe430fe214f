// Nothing to run: the program exists so that one library is linked whole, with only the
// libraries below it.
int main() {
    return 0;
}
