/* A program whose manifest asks for administrator rights; it does nothing itself. */
int main(void) { return 0; }
