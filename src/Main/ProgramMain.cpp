// The program's entry point. The start-up driver grows behind it.
int main(int, char**) {
  return 0;
}
