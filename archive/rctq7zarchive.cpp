// placeholder until the archive object lands
