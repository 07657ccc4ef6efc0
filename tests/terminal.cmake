# terminal display tests
