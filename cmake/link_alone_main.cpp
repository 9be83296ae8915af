// The program of a layer linked alone: it is only linked, never run. A
// symbol the layer uses that neither it nor the layers it links define (a
// call to a layer above, declared by hand) is an undefined reference here.
int main() { return 0; }
