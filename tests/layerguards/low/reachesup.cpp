// Uses the layer above without its header: only the layer's own link finds it.
int highValue();

int lowTwice()
{
    return highValue() * 2;
}
