// A program that only carries a version note (2.3.4.5), for the about box's tests.
int main() { return 0; }
