// The smallest C++ program: its peak memory is what any process of ours pays
// before it does anything, the floor the memory target is measured above.
int main() {}
